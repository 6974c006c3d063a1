#include "ui/state/CoverageViewModel.h"

#include <utility>

namespace vantorel {

CoverageViewModel::CoverageViewModel(ElevationSource elevation, std::unique_ptr<LocationManager> locationManager,
                                     QObject* parent)
    : QObject(parent),
      elevation_(std::move(elevation)),
      inputs_(messages_),
      run_(inputs_, messages_, elevation_),
      network_(inputs_, messages_, elevation_),
      files_(inputs_, run_, network_, messages_),
      mail_(inputs_, run_, messages_),
      reports_(inputs_, run_, messages_, elevation_),
      locationService_(new DeviceLocationService(std::move(locationManager), this)) {}

CoverageViewModel::~CoverageViewModel() = default;

QString CoverageViewModel::heightFileDirectory() const {
  return elevation_.heightFileDirectory ? QString::fromStdString(elevation_.heightFileDirectory->string()) : QString();
}

}  // namespace vantorel
