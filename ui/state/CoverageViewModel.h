#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "core/elevation/ElevationSource.h"
#include "platform/qt/LocationManager.h"
#include "ui/state/CoverageFiles.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/CoverageNetwork.h"
#include "ui/state/CoverageRun.h"
#include "ui/state/DeviceLocationService.h"
#include "ui/state/MailDraft.h"
#include "ui/state/SignalReports.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

// The state behind one window, and the one object the panel, the map and the path
// profile are given. It is made of one part per concern, each observable on its own:
//   messages()         the latest failure and success notice, shared by all parts
//   inputs()           the site, radio and antenna settings and the unit system
//   run()              the running calculation and the last result
//   network()          the sites beside the panel, their network run and its map
//   files()            profile save and load, coverage export, antenna pattern files
//   mail()             callsign, notes and the results e-mail draft
//   reports()          measured signal reports and their comparison with the predictions
//   locationService()  the device position
// and of the window's terrain source, which it is given (the program's composition
// root builds the real one) and keeps for its life, so tiles stay in memory from one
// run to the next.
//
// Thread safety: main thread only (see each part).
class CoverageViewModel final : public QObject {
  Q_OBJECT

 public:
  // The window's terrain source and location manager, as interfaces; the view model
  // owns the manager and shares the source with its runs.
  CoverageViewModel(ElevationSource elevation, std::unique_ptr<LocationManager> locationManager,
                    QObject* parent = nullptr);
  ~CoverageViewModel() override;

  UserMessages& messages() { return messages_; }
  const UserMessages& messages() const { return messages_; }
  CoverageInputs& inputs() { return inputs_; }
  const CoverageInputs& inputs() const { return inputs_; }
  CoverageRun& run() { return run_; }
  const CoverageRun& run() const { return run_; }
  CoverageNetwork& network() { return network_; }
  const CoverageNetwork& network() const { return network_; }
  CoverageFiles& files() { return files_; }
  MailDraft& mail() { return mail_; }
  const MailDraft& mail() const { return mail_; }
  SignalReports& reports() { return reports_; }
  const SignalReports& reports() const { return reports_; }
  DeviceLocationService* locationService() const { return locationService_; }

  // The terrain every run and path profile of this window reads, and its source.
  const std::shared_ptr<ElevationProviding>& elevationProvider() const { return elevation_.provider; }
  const ElevationSource& elevationSource() const { return elevation_; }
  // The folder of the terrain source's .hgt files, which the map shades as relief;
  // empty when the source keeps none.
  QString heightFileDirectory() const;

 private:
  ElevationSource elevation_;
  UserMessages messages_;
  CoverageInputs inputs_;
  CoverageRun run_;
  CoverageNetwork network_;
  CoverageFiles files_;
  MailDraft mail_;
  SignalReports reports_;
  DeviceLocationService* locationService_;  // child of this object
};

}  // namespace vantorel
