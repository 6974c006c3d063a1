#include "render/map/CoverageMapModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/geodesy/GeoMath.h"
#include "core/geodesy/MetersPerDegree.h"
#include "core/raster/SignalRasterError.h"
#include "core/sectors/SectorPolygonBuilder.h"

namespace vantorel {

namespace {
constexpr double siteSpanDegrees = 0.3;
// Automatic framing leaves this share of the span around the content.
constexpr double automaticMarginFactor = 1.15;

// Brings a longitude to within 180° of a reference, so wedges across the date line
// stay in one piece.
double unwrapLongitude(double longitude, double reference) {
  while (longitude - reference > 180.0) {
    longitude -= 360.0;
  }
  while (longitude - reference < -180.0) {
    longitude += 360.0;
  }
  return longitude;
}
}  // namespace

CoverageMapModel::CoverageMapModel(std::optional<CoverageResult> coverageResult,
                                   std::optional<GeoCoordinate> siteLocation, QString siteLabel, QObject* parent)
    : QObject(parent),
      coverageResult_(std::move(coverageResult)),
      siteLocation_(siteLocation),
      siteLabel_(std::move(siteLabel)),
      camera_(this) {
  signalWorker_.setMaxThreadCount(1);
  networkWorker_.setMaxThreadCount(1);
  if (coverageResult_) {
    sectorLayers_ = buildSectorLayers(*coverageResult_);
  }
  startSignalMap();
}

CoverageMapModel::~CoverageMapModel() {
  // A map still being made reports to this object; it ends before the object does.
  signalWorker_.clear();
  signalWorker_.waitForDone();
  networkWorker_.clear();
  networkWorker_.waitForDone();
}

void CoverageMapModel::setLayer(CoverageLayer layer) {
  if (layer_ == layer) {
    return;
  }
  layer_ = layer;
  emit contentChanged();
}

void CoverageMapModel::startSignalMap() {
  signalWorker_.clear();  // a map asked for earlier and not yet begun is not wanted
  signalMap_.reset();
  signalMapProblem_.clear();
  signalMapPending_ = coverageResult_ && coverageResult_->signalGrid;
  if (!signalMapPending_) {
    ++signalGeneration_;  // drops the answer of one still being made
    return;
  }
  // The grid is shared and immutable; the worker keeps it alive even when a newer
  // result replaces this one meanwhile, whose generation then drops the answer.
  signalWorker_.start([this, generation = ++signalGeneration_, grid = coverageResult_->signalGrid,
                       bands = coverageResult_->bands] {
    std::shared_ptr<const SignalMapImage> map;
    QString problem;
    try {
      map = std::make_shared<const SignalMapImage>(SignalMapImage::make(*grid, bands));
    } catch (const SignalRasterError& error) {
      problem = QString::fromUtf8(error.what());
    }
    QMetaObject::invokeMethod(
        this, [this, generation, map = std::move(map), problem] { onSignalMapMade(generation, map, problem); },
        Qt::QueuedConnection);
  });
}

void CoverageMapModel::onSignalMapMade(std::uint64_t generation, std::shared_ptr<const SignalMapImage> map,
                                       const QString& problem) {
  if (generation != signalGeneration_) {
    return;  // made for a result that has gone since
  }
  signalMap_ = std::move(map);
  signalMapProblem_ = problem;
  signalMapPending_ = false;
  emit contentChanged();
}

void CoverageMapModel::setNetwork(std::vector<NetworkSiteMarker> sites, std::shared_ptr<const NetworkResult> result) {
  const bool newResult = result != networkResult_;
  if (sites == networkSites_ && !newResult) {
    return;
  }
  networkSites_ = std::move(sites);
  networkResult_ = std::move(result);
  ++contentGeneration_;
  if (newResult) startNetworkMap();
  emit contentChanged();
}

void CoverageMapModel::setNetworkLayer(std::optional<NetworkLayer> layer) {
  if (networkLayer_ == layer) {
    return;
  }
  networkLayer_ = layer;
  emit contentChanged();
}

void CoverageMapModel::startNetworkMap() {
  networkMap_.reset();
  const std::uint64_t generation = ++networkGeneration_;  // drops the answer of one still being made
  if (!networkResult_ || !networkResult_->map) {
    return;
  }
  // The result is shared and immutable; the worker keeps it alive meanwhile.
  networkWorker_.clear();  // one asked for earlier and not yet begun is not wanted
  networkWorker_.start([this, generation, result = networkResult_] {
    auto map = std::make_shared<const NetworkMapImage>(NetworkMapImage::make(*result->map));
    QMetaObject::invokeMethod(
        this,
        [this, generation, map = std::move(map)] {
          if (generation != networkGeneration_) return;
          networkMap_ = map;
          emit contentChanged();
        },
        Qt::QueuedConnection);
  });
}

void CoverageMapModel::update(std::optional<CoverageResult> coverageResult, std::optional<GeoCoordinate> siteLocation,
                              QString siteLabel) {
  const bool hadResult = coverageResult_.has_value();
  const bool siteChanged = siteLocation_ != siteLocation;
  const auto previousGrid = hadResult ? coverageResult_->signalGrid : nullptr;

  coverageResult_ = std::move(coverageResult);
  siteLocation_ = siteLocation;
  siteLabel_ = std::move(siteLabel);
  sectorLayers_ = coverageResult_ ? buildSectorLayers(*coverageResult_) : std::vector<SectorLayer>{};
  ++contentGeneration_;
  // The same result again (the site was edited): its map stands, or is on its way.
  const auto grid = coverageResult_ ? coverageResult_->signalGrid : nullptr;
  if (!grid || grid != previousGrid) {
    startSignalMap();
  }
  emit contentChanged();

  if (!hadResult && coverageResult_) {
    camera_.setRegion(regionFramingResult(*coverageResult_));
  } else if (siteChanged && !coverageResult_ && siteLocation_) {
    camera_.setRegion(regionAroundSite(*siteLocation_));
  }
}

void CoverageMapModel::setReportPoints(std::vector<MapReportPoint> points) {
  reportPoints_ = std::move(points);
  // The cached sector image does not hold the reports, so the generation stays.
  emit contentChanged();
}

MapRegion CoverageMapModel::regionFramingResult(const CoverageResult& result) {
  const GeoCoordinate site = result.siteParameters.location;
  const double latitudeDelta =
      result.siteParameters.maxAnalysisRangeKm * 1000.0 * 2.2 / MetersPerDegree::ofLatitudeForFraming;
  const double longitudeDelta =
      latitudeDelta / std::max(0.15, std::cos(GeoMath::pi * site.latitude / 180.0));
  return MapRegion{site, latitudeDelta, longitudeDelta};
}

MapRegion CoverageMapModel::regionFramingNetwork(const NetworkMap& map) {
  const SignalRasterLayout& layout = map.layout;
  const GeoCoordinate centre((layout.northLatitude() + layout.southLatitude()) / 2.0,
                             (layout.westLongitude() + layout.eastLongitude()) / 2.0);
  return MapRegion{centre, (layout.northLatitude() - layout.southLatitude()) * 1.1,
                   (layout.eastLongitude() - layout.westLongitude()) * 1.1};
}

MapRegion CoverageMapModel::regionAroundSite(const GeoCoordinate& site) {
  return MapRegion{site, siteSpanDegrees, siteSpanDegrees};
}

std::vector<SectorLayer> CoverageMapModel::buildSectorLayers(const CoverageResult& result) {
  const GeoCoordinate site = result.siteParameters.location;
  std::vector<SectorLayer> layers;
  for (const SectorPolygonBuilder::ReachOutline& outline :
       SectorPolygonBuilder::buildReachOutlines(SectorPolygonBuilder::buildSectors(result))) {
    SectorLayer layer;
    layer.bandId = QString::fromStdString(outline.bandId);
    layer.fill = QColor::fromRgbF(static_cast<float>(outline.colorRGBA.r), static_cast<float>(outline.colorRGBA.g),
                                  static_cast<float>(outline.colorRGBA.b), static_cast<float>(outline.colorRGBA.a));
    for (const std::vector<GeoCoordinate>& ring : outline.rings) {
      QPolygonF polygon;
      for (const GeoCoordinate& vertex : ring) {
        polygon.append(WebMercator::toWorld({vertex.latitude, unwrapLongitude(vertex.longitude, site.longitude)}));
      }
      layer.worldPath.addPolygon(polygon);
      layer.worldPath.closeSubpath();
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

MapRegion CoverageMapModel::effectiveRegion() const {
  if (camera_.region()) {
    return *camera_.region();
  }
  if (sectorLayers_.empty()) {
    return siteLocation_ ? regionAroundSite(*siteLocation_) : MapRegion{GeoCoordinate(20.0, 0.0), 140.0, 360.0};
  }
  // QRectF::united drops empty rectangles, so a lone marker point is added by hand.
  QRectF bounds = sectorLayers_.front().worldPath.boundingRect();
  for (const SectorLayer& layer : sectorLayers_) {
    bounds = bounds.united(layer.worldPath.boundingRect());
  }
  if (siteLocation_) {
    const QPointF site = WebMercator::toWorld(*siteLocation_);
    bounds.setLeft(std::min(bounds.left(), site.x()));
    bounds.setRight(std::max(bounds.right(), site.x()));
    bounds.setTop(std::min(bounds.top(), site.y()));
    bounds.setBottom(std::max(bounds.bottom(), site.y()));
  }
  const QSizeF span(std::max(bounds.width(), 1e-6) * automaticMarginFactor,
                    std::max(bounds.height(), 1e-6) * automaticMarginFactor);
  return MapProjection::regionFromWorld(bounds.center(), span);
}

}  // namespace vantorel
