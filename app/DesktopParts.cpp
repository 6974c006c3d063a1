#include "app/DesktopParts.h"

#include <QSettings>

#include "core/elevation/SRTMElevationProvider.h"
#include "platform/http/HttpModule.h"
#include "platform/qt/QtPositioningLocationManager.h"
#include "ui/state/CoverageViewModel.h"

namespace vantorel::DesktopParts {

ElevationSource elevationSource() {
  ElevationSourceOptions options;
  options.tileServerURL = SRTMElevationProvider::defaultTileServerURL();
  return makeSRTMElevationSource(options, sharedHttpClient(), quitting());
}

tasks::CancellationToken quitting() {
  static const tasks::CancellationToken token;
  return token;
}

std::unique_ptr<LocationManager> locationManager() { return std::make_unique<QtPositioningLocationManager>(); }

std::shared_ptr<QSettings> rememberedState() { return std::make_shared<QSettings>(); }

std::unique_ptr<CoverageViewModel> viewModel() {
  return std::make_unique<CoverageViewModel>(elevationSource(), locationManager());
}

}  // namespace vantorel::DesktopParts
