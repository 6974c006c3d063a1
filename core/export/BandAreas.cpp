#include "core/export/BandAreas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <cpl_error.h>
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "core/raster/BandRaster.h"
#include "core/raster/SignalResampler.h"

namespace vantorel {

namespace {

void registerDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

[[noreturn]] void fail(const std::string& step) {
  throw std::runtime_error("Could not trace the band areas: " + step);
}

double twiceSignedArea(const std::vector<GeoCoordinate>& ring) {
  double area = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    area += ring[i].longitude * ring[i + 1].latitude - ring[i + 1].longitude * ring[i].latitude;
  }
  return area;
}

// The ring of `geometry` as closed coordinates in the wanted turn, without the
// points in the middle of a straight run of cell edges. Every x of one column (and
// y of one row) is the same double, computed from the same geotransform, so a
// straight run is recognised by equality.
std::vector<GeoCoordinate> ringOf(const OGRLinearRing& geometry, bool counterClockwise) {
  std::vector<GeoCoordinate> points;
  const int count = geometry.getNumPoints();
  for (int i = 0; i + 1 < count; ++i) {  // the last point repeats the first
    points.push_back(GeoCoordinate(geometry.getY(i), geometry.getX(i)));
  }
  std::vector<GeoCoordinate> ring;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const GeoCoordinate& before = points[(i + n - 1) % n];
    const GeoCoordinate& here = points[i];
    const GeoCoordinate& after = points[(i + 1) % n];
    const bool straight = (before.longitude == here.longitude && here.longitude == after.longitude) ||
                          (before.latitude == here.latitude && here.latitude == after.latitude);
    if (!straight) {
      ring.push_back(here);
    }
  }
  if (ring.empty()) {
    return ring;
  }
  ring.push_back(ring.front());
  if ((twiceSignedArea(ring) > 0.0) != counterClockwise) {
    std::reverse(ring.begin(), ring.end());
  }
  return ring;
}

}  // namespace

BandAreas buildBandAreas(const CoverageResult& result, std::optional<double> cellSizeMeters) {
  BandAreas areas;
  if (result.bands.empty()) {
    return areas;
  }
  if (!result.signalGrid) {
    areas.problem = "This result kept no scores to trace the band areas from.";
    return areas;
  }
  std::optional<SignalRaster> raster;
  try {
    raster = SignalResampler::resample(*result.signalGrid, cellSizeMeters);
  } catch (const SignalRasterError& error) {
    areas.problem = error.what();
    return areas;
  }
  const BandRaster bandRaster = BandRaster::classify(*raster, result.bands);
  const SignalRasterLayout& layout = bandRaster.layout;

  registerDrivers();
  // GDAL's own messages would go to standard error; its failures become the error.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  struct PopHandler {
    ~PopHandler() { CPLPopErrorHandler(); }
  } popHandler;
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* vectors = GetGDALDriverManager()->GetDriverByName("Memory");
  if (memory == nullptr || vectors == nullptr) fail("GDAL has no MEM or Memory driver");
  const DatasetPtr cells(memory->Create("", static_cast<int>(layout.columnCount), static_cast<int>(layout.rowCount),
                                        1, GDT_Byte, nullptr));
  if (!cells) fail("GDAL could not create the band raster");
  std::array<double, 6> transform{layout.westLongitude(), layout.cellWidthDegrees, 0.0,
                                  layout.northLatitude(), 0.0, -layout.cellHeightDegrees};
  GDALRasterBand* band = cells->GetRasterBand(1);
  // GDAL's RasterIO takes a non-const buffer even for writing; it does not change it.
  if (cells->SetGeoTransform(transform.data()) != CE_None || band->SetNoDataValue(BandRaster::noBand) != CE_None ||
      band->RasterIO(GF_Write, 0, 0, static_cast<int>(layout.columnCount), static_cast<int>(layout.rowCount),
                     const_cast<std::uint8_t*>(bandRaster.cells.data()), static_cast<int>(layout.columnCount),
                     static_cast<int>(layout.rowCount), GDT_Byte, 0, 0, nullptr) != CE_None) {
    fail("GDAL could not fill the band raster");
  }

  const DatasetPtr traced(vectors->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  if (!traced) fail("GDAL could not create the polygon layer");
  OGRLayer* layer = traced->CreateLayer("areas", nullptr, wkbPolygon, nullptr);
  OGRFieldDefn field("band", OFTInteger);
  if (layer == nullptr || layer->CreateField(&field) != OGRERR_NONE) fail("GDAL could not create the polygon layer");
  // The mask (from the NoData value) leaves the cells of no band out.
  if (GDALPolygonize(band, band->GetMaskBand(), OGRLayer::ToHandle(layer), 0, nullptr, nullptr, nullptr) != CE_None) {
    fail("GDAL could not polygonize the band raster");
  }

  std::vector<BandArea> byBand(bandRaster.bands.size());
  for (std::size_t b = 0; b < byBand.size(); ++b) {
    byBand[b].band = bandRaster.bands[b];
  }
  layer->ResetReading();
  for (const auto& feature : *layer) {
    const int index = feature->GetFieldAsInteger(0);
    const OGRGeometry* geometry = feature->GetGeometryRef();
    if (index < 1 || static_cast<std::size_t>(index) > byBand.size() || geometry == nullptr ||
        wkbFlatten(geometry->getGeometryType()) != wkbPolygon) {
      continue;
    }
    const OGRPolygon& polygon = *geometry->toPolygon();
    BandAreaPolygon tracedPolygon;
    tracedPolygon.exterior = ringOf(*polygon.getExteriorRing(), true);
    for (int h = 0; h < polygon.getNumInteriorRings(); ++h) {
      tracedPolygon.holes.push_back(ringOf(*polygon.getInteriorRing(h), false));
    }
    byBand[static_cast<std::size_t>(index - 1)].polygons.push_back(std::move(tracedPolygon));
  }
  for (BandArea& area : byBand) {
    if (!area.polygons.empty()) {
      areas.areas.push_back(std::move(area));
    }
  }
  return areas;
}

}  // namespace vantorel
