#pragma once

#include <memory>

#include "core/elevation/ElevationSource.h"
#include "platform/qt/LocationManager.h"
#include "platform/tasks/Cancellation.h"

class QSettings;

namespace vantorel {

class CoverageViewModel;

// The program's composition root: the one place that knows the concrete parts of a
// window and builds them, so the view model and the views above it see interfaces
// only.
namespace DesktopParts {

// SRTM tiles from the build's tile server (VANTOREL_TILE_SERVER_URL) over the
// process's shared curl client, cached in the per-user folder
// ($XDG_CACHE_HOME/Vantorel/ElevationCache), which also holds the .hgt files the map
// shades. A new provider per window, so windows share no memory cache. Its
// downloads are abandoned once the program quits (quitting()).
ElevationSource elevationSource();
// Cancelled when the program quits (VantorelApp cancels it as the event loop ends),
// so that no download keeps the process alive after its windows are gone.
tasks::CancellationToken quitting();
// The system's position source through Qt Positioning (GeoClue on Linux).
std::unique_ptr<LocationManager> locationManager();
// The program's settings (QSettings of the application's organisation and name:
// ~/.config/Vantorel/Vantorel.conf), where a window remembers its place.
std::shared_ptr<QSettings> rememberedState();
// A fresh window's view model on the two above.
std::unique_ptr<CoverageViewModel> viewModel();

}  // namespace DesktopParts

}  // namespace vantorel
