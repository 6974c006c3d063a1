#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/elevation/ElevationSource.h"
#include "core/network/NetworkResult.h"
#include "core/network/NetworkSite.h"
#include "platform/tasks/Cancellation.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/NetworkExportDocument.h"

namespace vantorel {

class UserMessages;

// A window's network: the list of sites beside the panel, the run that predicts
// them all and composes their map (NetworkRunner), and that map's files.
//
// Each site keeps its own place, antenna height, gain, power, frequency, feed line
// and directional antenna (its pattern, azimuth and downtilt); every other input (radius, model, receiving station,
// Detail, the Longley-Rice settings) is the panel's, shared by all. Selecting a
// site puts its values in the panel, and while it is selected what the panel's
// fields say of those values is the site's (an edit of the height is that site's
// height). Adding the current site takes the panel's values as a new site and
// leaves the panel a site of its own, so the next place typed is the next site.
//
// Each signal is emitted after its value changed, never for an equal write; a
// finished run's result always counts as a change. Thread safety: main thread only;
// the background work reports back as CoverageRun's does.
class CoverageNetwork final : public QObject {
  Q_OBJECT

 public:
  // `inputs` and `messages` must outlive this object.
  CoverageNetwork(CoverageInputs& inputs, UserMessages& messages, ElevationSource terrain,
                  QObject* parent = nullptr);
  // Cancels a run under way.
  ~CoverageNetwork() override;

  // --- The sites ---
  const std::vector<NetworkSite>& sites() const { return sites_; }
  // The site the panel edits; none while it edits a site of its own.
  const std::optional<std::size_t>& selectedIndex() const { return selectedIndex_; }

  // Adds the panel's site under the first free name "Site N", none selected after;
  // a site that does not read sets the error instead.
  void addCurrentSite();
  // Removes the site (the panel keeps its values); an index past the end is ignored.
  void removeSite(std::size_t index);
  // Renames the site; a name that is empty, too long, not one line or another
  // site's is refused with the error, and false. Spaces around it are dropped.
  bool renameSite(std::size_t index, const QString& name);
  // Puts the site's values in the panel and makes its fields the site's; none lets
  // the panel keep its values as a site of its own.
  void selectSite(std::optional<std::size_t> index);
  // Replaces every site (a loaded profile's), none selected; the result goes.
  void setSites(std::vector<NetworkSite> sites);

  // --- The run ---
  bool isCalculating() const { return isCalculating_; }
  double progress() const { return progress_; }  // 0…1 of the whole network
  // The downloads before the sites ("Downloading terrain …"); empty otherwise.
  const QString& downloadStatus() const { return downloadStatus_; }
  // The last finished run; null before the first, while one runs and once the sites
  // are replaced.
  const std::shared_ptr<const NetworkResult>& result() const { return result_; }
  // Whether the result is of other sites, shared inputs or terrain than there are now.
  bool resultIsOutdated() const { return resultIsOutdated_; }

  // Checks the sites with the shared inputs as a run checks them (RunRefusals, then
  // the map's own refusals) and starts the run off the main thread, or sets the
  // error. A run started over one under way replaces it.
  void runNetworkCalculation();
  // Stops the run under way; the result before it comes back and statusMessage says
  // "Calculation cancelled.".
  void cancelNetworkCalculation();

  // --- Its files ---
  // The result as the export dialog writes it; none without one (the error says so).
  std::optional<NetworkExportDocument> beginExportNetwork();
  // Writes `document` off the main thread (NetworkExportDocument::writeFile) and
  // reports "Exported network to NAME." or "Couldn't export network: …".
  void exportNetwork(const NetworkExportDocument& document, const QString& chosenPath, const QString& nameFilter);
  void handleNetworkExportResult(const FileDialogOutcome& result);

 signals:
  void sitesChanged();
  void selectedIndexChanged();
  void isCalculatingChanged();
  void progressChanged();
  void downloadStatusChanged();
  void resultChanged();
  void resultIsOutdatedChanged();

 private:
  // The panel's values as a site's own.
  std::optional<NetworkSite> siteOfInputs() const;
  // While a site is selected, the panel's edits of its values are the site's.
  void takeEditsOfSelected();
  // The sites with the shared inputs, as a run of them now takes them; none when a
  // run would refuse them (`refusal` says why).
  std::optional<std::vector<SiteRunInputs>> runInputs(QString& refusal) const;
  void setProgress(double fraction);
  void setDownloadStatus(const QString& status);
  void setIsCalculating(bool calculating);
  void publish(std::shared_ptr<const NetworkResult> result, CoverageInputs::TerrainPaths terrain = {});
  void refreshOutdated();

  CoverageInputs& inputs_;
  UserMessages& messages_;
  ElevationSource terrain_;
  std::vector<NetworkSite> sites_;
  std::optional<std::size_t> selectedIndex_;
  bool applyingSite_ = false;  // the panel is being given a site's values
  bool isCalculating_ = false;
  double progress_ = 0.0;
  QString downloadStatus_;
  std::shared_ptr<const NetworkResult> result_;
  // The panel's elevation files and land cover the result was made on.
  CoverageInputs::TerrainPaths resultTerrain_;
  bool resultIsOutdated_ = false;
  // The run under way: its number (the posted jobs of any other are stale), its
  // cancellation, and the result it cleared, which cancelling it brings back.
  std::uint64_t runNumber_ = 0;
  tasks::CancellationToken cancellation_;
  std::shared_ptr<const NetworkResult> replaced_;
  CoverageInputs::TerrainPaths replacedTerrain_;
};

}  // namespace vantorel
