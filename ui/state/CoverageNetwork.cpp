/*
 * Holds a list of radio sites edited through the one input panel of CoverageInputs, and calculates
 * a network result from them in the background. Selecting a site writes its values into the panel,
 * and later panel edits flow back into that site. A run takes the list plus the panel's shared
 * settings, is checked before it starts, and reports through jobs posted to the main thread, where
 * a run number sorts out stale ones. The result keeps the inputs it was made with, so later edits
 * can be compared with them to mark it outdated.
 */
#include "ui/state/CoverageNetwork.h"

#include <exception>
#include <set>
#include <string>
#include <utility>

#include <QFileInfo>
#include <QPointer>

#include "core/network/NetworkRunner.h"
#include "core/raster/SignalRasterError.h"
#include "core/run/RunRefusals.h"
#include "core/terrain/LayeredElevationProvider.h"
#include "core/run/AnalysisDetail.h"
#include "core/units/NumberText.h"
#include "platform/qt/MainThreadJobs.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/StoredValue.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

namespace {

// Equal patterns can sit in separate objects (selectSite makes a new one for the panel), so
// pointers alone would report an unchanged antenna as a change. Two null pointers, both
// omnidirectional, are equal through the first test.
bool samePattern(const std::shared_ptr<const AntennaPattern>& a, const std::shared_ptr<const AntennaPattern>& b) {
  return a == b || (a && b && *a == *b);
}

// Whether two runs would give the same network: the same sites, each with the same
// inputs, and the same run.
bool sameRun(const NetworkResult& result, const std::vector<SiteRunInputs>& sites, const NetworkRunSettings& settings) {
  // The sizes are compared first so that the loop can use one index for both lists. Order counts:
  // the same sites listed in another order are another run.
  if (result.sites.size() != sites.size() || result.settings.bearingCount != settings.bearingCount ||
      result.settings.samplesPerBearing != settings.samplesPerBearing ||
      result.settings.direction != settings.direction) {
    return false;
  }
  for (std::size_t index = 0; index < sites.size(); ++index) {
    const SiteRunInputs& a = result.sites[index];
    const SiteRunInputs& b = sites[index];
    // Without a pattern the azimuth points nothing.
    if (a.name != b.name || !(a.parameters == b.parameters) || !samePattern(a.pattern, b.pattern) ||
        (a.pattern && (a.antennaAzimuthDegrees != b.antennaAzimuthDegrees ||
                       a.antennaDowntiltDegrees != b.antennaDowntiltDegrees))) {
      return false;
    }
  }
  // A model reads only its own settings.
  return sites.empty() || sites.front().parameters.propagationModel != PropagationModelType::longleyRice ||
         result.settings.modelSettings.longleyRice == settings.modelSettings.longleyRice;
}

}  // namespace

CoverageNetwork::CoverageNetwork(CoverageInputs& inputs, UserMessages& messages, ElevationSource terrain,
                                 QObject* parent)
    : QObject(parent), inputs_(inputs), messages_(messages), terrain_(std::move(terrain)) {
  // A selected site's own values, as the panel edits them.
  for (const auto changed : {&CoverageInputs::siteLocationChanged, &CoverageInputs::antennaHeightMetersChanged,
                             &CoverageInputs::antennaGainDbiChanged, &CoverageInputs::transmitPowerWattsChanged,
                             &CoverageInputs::frequencyMHzChanged, &CoverageInputs::feedLineLossDbChanged,
                             &CoverageInputs::antennaPatternChanged, &CoverageInputs::antennaAzimuthDegreesChanged,
                             &CoverageInputs::antennaDowntiltDegreesChanged}) {
    connect(&inputs_, changed, this, &CoverageNetwork::takeEditsOfSelected);
  }
  // The shared values a result was made with.
  for (const auto changed : {&CoverageInputs::currentParametersChanged, &CoverageInputs::analysisDetailChanged,
                             &CoverageInputs::longleyRiceSettingsChanged, &CoverageInputs::linkDirectionChanged,
                             &CoverageInputs::elevationFilePathsChanged, &CoverageInputs::landCoverChanged,
                             &CoverageInputs::antennaPatternChanged,
                             &CoverageInputs::antennaAzimuthDegreesChanged,
                             &CoverageInputs::antennaDowntiltDegreesChanged}) {
    // The antenna signals are in both lists. Qt calls slots in the order they were connected, so
    // takeEditsOfSelected updates the selected site before refreshOutdated compares it; keep this
    // loop second.
    connect(&inputs_, changed, this, &CoverageNetwork::refreshOutdated);
  }
  // Adding, renaming or removing a site changes what a run would give without a signal from the
  // inputs, so the list's own signal starts the comparison too.
  connect(this, &CoverageNetwork::sitesChanged, this, &CoverageNetwork::refreshOutdated);
}

// Asks a run still working to stop but does not wait for it. Its jobs reach this object through a
// QPointer, which is null once the object is gone.
CoverageNetwork::~CoverageNetwork() { cancellation_.cancel(); }

// --- The sites ----------------------------------------------------------------

std::optional<NetworkSite> CoverageNetwork::siteOfInputs() const {
  const std::optional<GeoCoordinate> location = inputs_.siteLocation();
  if (!location) {
    return std::nullopt;
  }
  // The name stays unset here; addCurrentSite and takeEditsOfSelected each fill it in.
  NetworkSite site;
  site.location = *location;
  site.antennaHeightAboveGroundMeters = inputs_.antennaHeightMeters();
  site.antennaGainDbi = inputs_.antennaGainDbi();
  site.transmitPowerWatts = inputs_.transmitPowerWatts();
  site.frequencyMHz = inputs_.frequencyMHz();
  site.feedlineLossDb = inputs_.feedLineLossDb();
  // Azimuth and downtilt are stored only along with a pattern, so changing them in the panel while
  // the antenna is omnidirectional leaves the site as it was.
  if (const auto& pattern = inputs_.antennaPattern()) {
    site.antennaPattern = *pattern;
    site.antennaAzimuthDegrees = inputs_.antennaAzimuthDegrees();
    site.antennaDowntiltDegrees = inputs_.antennaDowntiltDegrees();
  }
  return site;
}

void CoverageNetwork::addCurrentSite() {
  std::optional<NetworkSite> site = siteOfInputs();
  if (!site) {
    messages_.setErrorMessage(QString::fromUtf8(RunRefusals::invalidLocationMessage), RunInput::location);
    return;
  }
  std::set<std::string> taken;
  for (const NetworkSite& existing : sites_) taken.insert(existing.name);
  // Counting starts after the list's size and skips names in use: with "Site 1" and "Site 3"
  // listed, it starts at 3, finds that taken and gives "Site 4".
  std::size_t number = sites_.size() + 1;
  while (taken.count("Site " + std::to_string(number)) != 0) ++number;
  site->name = "Site " + std::to_string(number);
  sites_.push_back(std::move(*site));
  messages_.clearError();
  emit sitesChanged();
  // The panel goes on as a site of its own: the next place typed is the next site,
  // not a move of this one.
  if (storeIfChanged(selectedIndex_, std::optional<std::size_t>())) {
    emit selectedIndexChanged();
  }
}

void CoverageNetwork::removeSite(std::size_t index) {
  if (index >= sites_.size()) {
    return;
  }
  sites_.erase(sites_.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps the selection on the same site after the later ones move down. With index 2 selected,
  // removing 0 makes it 1, removing 2 clears it and removing 3 leaves it at 2.
  std::optional<std::size_t> selected = selectedIndex_;
  if (selected && *selected == index) {
    selected.reset();
  } else if (selected && *selected > index) {
    --*selected;
  }
  emit sitesChanged();
  if (storeIfChanged(selectedIndex_, selected)) {
    emit selectedIndexChanged();
  }
}

// Returns whether the site now has the wanted name, so renaming it to the name it already has
// succeeds, without sitesChanged. A refusal sets the error and leaves the list alone. Names are
// compared after trimming and with case, so "North" and "north" can both be listed.
bool CoverageNetwork::renameSite(std::size_t index, const QString& name) {
  if (index >= sites_.size()) {
    return false;
  }
  const std::string wanted = name.trimmed().toStdString();
  if (const std::optional<std::string> problem = siteNameProblem(wanted)) {
    messages_.setErrorMessage(QStringLiteral("Couldn't rename the site: ") + messageText(*problem) +
                              QStringLiteral("."));
    return false;
  }
  for (std::size_t other = 0; other < sites_.size(); ++other) {
    if (other != index && sites_[other].name == wanted) {
      messages_.setErrorMessage(QStringLiteral("Couldn't rename the site: another site is named \"") +
                                QString::fromStdString(wanted) + QStringLiteral("\"."));
      return false;
    }
  }
  messages_.clearError();
  if (sites_[index].name != wanted) {
    sites_[index].name = wanted;
    emit sitesChanged();
  }
  return true;
}

void CoverageNetwork::selectSite(std::optional<std::size_t> index) {
  // An index past the end counts as no selection. Deselecting leaves the panel's values as they
  // are.
  if (index && *index >= sites_.size()) {
    index.reset();
  }
  if (index) {
    // The site's values into the panel; what it leaves to the shared inputs stays.
    const NetworkSite site = sites_[*index];
    // The setters below emit signals that call takeEditsOfSelected while selectedIndex_ still
    // names the previous site. Without this flag the new site's values would be written into that
    // one, field by field.
    applyingSite_ = true;
    inputs_.applyDeviceLocation(site.location);
    if (site.antennaHeightAboveGroundMeters) inputs_.setAntennaHeightMeters(*site.antennaHeightAboveGroundMeters);
    if (site.antennaGainDbi) inputs_.setAntennaGainDbi(*site.antennaGainDbi);
    if (site.transmitPowerWatts) inputs_.setTransmitPowerWatts(*site.transmitPowerWatts);
    // An equal frequency leaves the preset alone, so a panel on a named band stays on it. A
    // different one switches to the custom band, as the preset's own default may no longer match.
    if (site.frequencyMHz && *site.frequencyMHz != inputs_.frequencyMHz()) {
      inputs_.setBandPreset(BandPreset::customBand);
      inputs_.setFrequencyMHz(*site.frequencyMHz);
    }
    // Unlike the optional numbers, a missing pattern is not left to the panel: it clears the
    // panel's pattern, because a site without one is omnidirectional.
    inputs_.setAntennaPattern(site.antennaPattern ? std::make_shared<const AntennaPattern>(*site.antennaPattern)
                                                  : nullptr);
    if (site.feedlineLossDb) inputs_.setFeedLineLossDb(*site.feedlineLossDb);
    if (site.antennaAzimuthDegrees) inputs_.setAntennaAzimuthDegrees(*site.antennaAzimuthDegrees);
    if (site.antennaDowntiltDegrees) inputs_.setAntennaDowntiltDegrees(*site.antennaDowntiltDegrees);
    applyingSite_ = false;
  }
  if (storeIfChanged(selectedIndex_, index)) {
    emit selectedIndexChanged();
  }
}

void CoverageNetwork::takeEditsOfSelected() {
  if (applyingSite_ || !selectedIndex_) {
    return;
  }
  std::optional<NetworkSite> edited = siteOfInputs();
  // The index is in range here: removeSite shifts or clears it, setSites clears it and selectSite
  // checks it.
  NetworkSite& site = sites_[*selectedIndex_];
  if (!edited) {
    return;  // a place half typed: the site stays where it was until it reads
  }
  edited->name = site.name;
  // The panel shows a place to six decimals: one it shows as it was is the site's
  // own place, kept to the last bit.
  const auto shown = [](const GeoCoordinate& place) {
    return NumberText::fixed(place.latitude, 6) + "," + NumberText::fixed(place.longitude, 6);
  };
  // A site at latitude 40.12345678 shows as 40.123457 and would read back as that; both print
  // alike, so the longer value is kept. The pair is compared as a whole, so editing one coordinate
  // takes both from the panel.
  if (shown(edited->location) == shown(site.location)) {
    edited->location = site.location;
  }
  // Numbers the site had left to the shared inputs are filled in from the panel here, so after the
  // first edit taken the site carries its own.
  if (!(*edited == site)) {
    site = std::move(*edited);
    emit sitesChanged();
  }
}

void CoverageNetwork::setSites(std::vector<NetworkSite> sites) {
  // Cleared before the comparison, so that setting the same list twice is no change whatever
  // sourceLine values it arrives with.
  for (NetworkSite& site : sites) site.sourceLine = 0;
  const bool changed = !(sites == sites_);
  sites_ = std::move(sites);
  if (storeIfChanged(selectedIndex_, std::optional<std::size_t>())) {
    emit selectedIndexChanged();
  }
  if (changed) emit sitesChanged();
  // The result is dropped even when the list is equal, as is the selection above.
  publish(nullptr);
}

// --- The run ------------------------------------------------------------------

std::optional<std::vector<SiteRunInputs>> CoverageNetwork::runInputs(QString& refusal) const {
  // The panel itself must pass the run's checks, its location included, even though the sites have
  // places of their own. `refusal` is written only when nothing is returned.
  RunRefusal refused{};
  const std::optional<SiteParameters> shared = inputs_.validatedRunParameters(refused);
  if (!shared) {
    refusal = QString::fromStdString(refused.message);
    return std::nullopt;
  }
  const AnalysisDetail detail = inputs_.analysisDetail();
  // Every site carries its own antenna: one without a pattern is omnidirectional,
  // whatever the panel's site has.
  const NetworkInputs networkInputs{*shared, inputs_.modelSettings(), std::nullopt, true, bearingCount(detail),
                                    samplesPerBearing(detail)};
  try {
    return NetworkSites::resolve(sites_, networkInputs);
  } catch (const std::exception& error) {
    refusal = messageText(error.what());
    return std::nullopt;
  }
}

void CoverageNetwork::setProgress(double fraction) {
  // Signals only when the stored value differs, as do the two setters below, so repeated reports
  // of one value cost the window nothing.
  if (storeIfChanged(progress_, fraction)) emit progressChanged();
}

void CoverageNetwork::setDownloadStatus(const QString& status) {
  if (storeIfChanged(downloadStatus_, status)) emit downloadStatusChanged();
}

void CoverageNetwork::setIsCalculating(bool calculating) {
  if (storeIfChanged(isCalculating_, calculating)) emit isCalculatingChanged();
}

// Replaces the result together with the terrain files it was made from, since refreshOutdated
// compares both with the inputs. Publishing nothing over nothing emits no signal.
void CoverageNetwork::publish(std::shared_ptr<const NetworkResult> result, CoverageInputs::TerrainPaths terrain) {
  if (!result_ && !result) {
    return;
  }
  result_ = std::move(result);
  resultTerrain_ = std::move(terrain);
  emit resultChanged();
  refreshOutdated();
}

void CoverageNetwork::refreshOutdated() {
  bool outdated = false;
  // Compares afresh instead of setting a flag on edits, so putting a changed input back clears the
  // mark. Inputs that a run would refuse, such as a half-typed latitude, count as outdated; the
  // refusal's text is dropped because nobody asked for a run.
  if (result_) {
    QString ignored;
    const std::optional<std::vector<SiteRunInputs>> now = runInputs(ignored);
    const AnalysisDetail detail = inputs_.analysisDetail();
    outdated = !now || !(inputs_.terrainPaths() == resultTerrain_) || !sameRun(*result_, *now,
                                NetworkRunSettings{inputs_.modelSettings(), bearingCount(detail),
                                                   samplesPerBearing(detail), inputs_.linkDirection()});
  }
  if (storeIfChanged(resultIsOutdated_, outdated)) emit resultIsOutdatedChanged();
}

// Everything that can refuse the run comes before the first change of state, so a refused start
// leaves a running calculation and the shown result untouched.
void CoverageNetwork::runNetworkCalculation() {
  if (sites_.empty()) {
    messages_.setErrorMessage(QStringLiteral("Add sites to the network before calculating it."));
    return;
  }
  QString refusal;
  std::optional<std::vector<SiteRunInputs>> sites = runInputs(refusal);
  if (!sites) {
    messages_.setErrorMessage(QStringLiteral("Couldn't calculate the network: ") + refusal);
    return;
  }
  // The panel's terrain: its elevation files in front of the tiles, and its land
  // cover around the receiving station, which takes each site's own frequency.
  RunRefusal terrainRefusal{};
  const auto elevationFiles = inputs_.openElevationFiles(terrainRefusal);
  // Tried only once the elevation files have opened, so terrainRefusal holds the first failure.
  // The result has two levels: no value is a refusal, a null pointer means no land cover is set.
  const auto landCover =
      elevationFiles ? inputs_.openLandCover(sites->front().parameters, terrainRefusal) : std::nullopt;
  if (!elevationFiles || !landCover) {
    messages_.setErrorMessage(QString::fromStdString(terrainRefusal.message), terrainRefusal.input);
    return;
  }
  if (*landCover) {
    // openLandCover was given the first site's parameters only; the other sites may have
    // frequencies the clutter loss does not take.
    for (const SiteRunInputs& site : *sites) {
      if (const auto refused = RunRefusals::checkClutter(site.parameters)) {
        messages_.setErrorMessage(QStringLiteral("Couldn't calculate the network: site \"") +
                                  QString::fromStdString(site.name) + QStringLiteral("\": ") +
                                  QString::fromStdString(refused->message));
        return;
      }
    }
  }
  const AnalysisDetail detail = inputs_.analysisDetail();
  // The note is recorded with the result only for a model whose signal is in dBm.
  const bool clutterApplied =
      *landCover && signalUnit(sites->front().parameters.propagationModel) == SignalUnit::dBm;
  NetworkRunSettings settings{inputs_.modelSettings(), bearingCount(detail), samplesPerBearing(detail),
                              inputs_.linkDirection(),
                              clutterApplied ? std::optional((*landCover)->note()) : std::nullopt};
  SignalRasterLayout layout;
  try {
    layout = NetworkRunner::planMap(*sites, settings.samplesPerBearing, std::nullopt);
  } catch (const SignalRasterError& error) {
    messages_.setErrorMessage(QStringLiteral("Couldn't calculate the network: ") + messageText(error.what()));
    return;
  }

  // During a run result_ is null, so saving it again would lose the last finished result. With
  // result A shown, starting run 1 saves A; starting run 2 before run 1 ends keeps A, and
  // cancelling run 2 brings A back.
  if (isCalculating_) {
    cancellation_.cancel();
  } else {
    replaced_ = result_;
    replacedTerrain_ = resultTerrain_;
  }
  const std::uint64_t number = ++runNumber_;
  // A fresh token, because the old one may already be cancelled and would stop the new run too.
  cancellation_ = tasks::CancellationToken();
  messages_.clearError();
  setIsCalculating(true);
  setProgress(0.0);
  setDownloadStatus(QString());
  publish(nullptr);

  const QPointer<CoverageNetwork> self(this);
  const auto post = [self, number](auto job) {
    qt::postToMainThread(self, [number, job = std::move(job)](CoverageNetwork& network) mutable {
      // Tested on the main thread when the job arrives, not when it is posted. If run 5 replaces
      // run 4, progress still queued from 4 finds runNumber_ at 5 and is dropped.
      if (network.runNumber_ == number && network.isCalculating_) job(network);
    });
  };
  NetworkRunner runner;
  runner.source = withElevationFiles(terrain_, *elevationFiles);
  runner.stationSurroundings = *landCover;
  runner.bearingCount = settings.bearingCount;
  runner.samplesPerBearing = settings.samplesPerBearing;
  runner.direction = settings.direction;
  runner.keepsResults = true;  // the wedges' files
  // The run works on copies taken now, terrain paths included. Inputs edited meanwhile do not
  // reach it, and publishing its result compares these copies with the inputs of that moment.
  qt::startBackgroundRun([runner, sites = std::move(*sites), settings, layout, terrain = inputs_.terrainPaths(),
                          cancellation = cancellation_, post] {
    NetworkRunner::Callbacks callbacks;
    callbacks.onDownload = [post](const TileDownloadProgress& download) {
      post([status = QString::fromStdString(download.text())](CoverageNetwork& n) { n.setDownloadStatus(status); });
    };
    callbacks.onTerrainReady = [post] { post([](CoverageNetwork& n) { n.setDownloadStatus(QString()); }); };
    callbacks.onProgress = [post](std::size_t, double fraction) {
      post([fraction](CoverageNetwork& n) { n.setProgress(fraction); });
    };
    std::shared_ptr<NetworkResult> result;
    QString failure;
    try {
      NetworkRunOutcome outcome = runner.run(sites, settings.modelSettings, layout, callbacks, cancellation);
      result = std::make_shared<NetworkResult>(
          NetworkResult{sites, std::move(outcome.map), std::move(outcome.results), settings});
    } catch (const tasks::OperationCancelled&) {
      return;  // whoever cancelled has already put the window right
    } catch (const std::exception& error) {
      failure = messageText(error.what());
    } catch (...) {
      failure = QStringLiteral("An unexpected error occurred.");
    }
    post([result = std::move(result), failure, terrain](CoverageNetwork& network) mutable {
      // From here the earlier result is given up: a failure leaves no result shown, whereas a
      // cancel restores the saved one.
      network.replaced_.reset();
      network.setDownloadStatus(QString());
      if (result) {
        network.publish(std::move(result), terrain);
      } else {
        network.messages_.setErrorMessage(QStringLiteral("Network calculation failed: ") + failure);
      }
      // Comes last so that listeners to isCalculatingChanged find the result or the error already
      // in place.
      network.setIsCalculating(false);
    });
  });
}

void CoverageNetwork::cancelNetworkCalculation() {
  if (!isCalculating_) {
    return;
  }
  cancellation_.cancel();
  ++runNumber_;  // whatever the cancelled run still posts is stale
  setDownloadStatus(QString());
  // Goes through publish so that the restored result is compared with the present inputs: if they
  // were edited during the run, it comes back marked outdated.
  publish(std::exchange(replaced_, nullptr), replacedTerrain_);
  messages_.setStatusMessage(QStringLiteral("Calculation cancelled."));
  setIsCalculating(false);
}

// --- Its files ----------------------------------------------------------------

std::optional<NetworkExportDocument> CoverageNetwork::beginExportNetwork() {
  if (!result_) {
    messages_.setErrorMessage(QStringLiteral("Calculate the network before exporting it."));
    return std::nullopt;
  }
  // The document is given the shared, immutable result, so a later run replaces result_ without
  // altering what is exported.
  return NetworkExportDocument(result_);
}

void CoverageNetwork::exportNetwork(const NetworkExportDocument& document, const QString& chosenPath,
                                    const QString& nameFilter) {
  // A large map is compressed for seconds: the window keeps drawing meanwhile.
  const QPointer<CoverageNetwork> self(this);
  qt::startBackgroundRun([self, document, chosenPath, format = NetworkExportDocument::formatForNameFilter(nameFilter)] {
    FileDialogOutcome outcome = document.writeFile(chosenPath, format);
    // Not tied to the run number: starting or cancelling a calculation meanwhile does not drop the
    // export's outcome.
    qt::postToMainThread(self, [outcome = std::move(outcome)](CoverageNetwork& network) {
      network.handleNetworkExportResult(outcome);
    });
  });
}

void CoverageNetwork::handleNetworkExportResult(const FileDialogOutcome& result) {
  if (result.succeeded()) {
    messages_.reportSuccess("Exported network to " + QFileInfo(result.filePath()).fileName() + ".");
  } else {
    messages_.setErrorMessage("Couldn't export network: " + result.errorDescription());
  }
}

}  // namespace vantorel
