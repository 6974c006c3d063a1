/*
 * Turns a grid of byte values into polygons in degrees. The cells are copied into an in-memory
 * raster, GDAL's polygonizer writes one feature per connected group of equal cells to an in-memory
 * vector layer, and the features are then copied into plain structures. Cells connect across
 * edges, not corners, so one value can yield several areas. Failures are thrown as
 * std::runtime_error, and the GDAL objects are released on the way out.
 */
#include "core/gdal/module/GdalAreas.h"

#include <array>
#include <stdexcept>
#include <string>

#include <cpl_error.h>
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "core/gdal/module/GdalFiles.h"

namespace vantorel::gdalfiles {

namespace {

[[noreturn]] void fail(const std::string& step) { throw std::runtime_error(step); }

// The ring's points as GDAL traced them, without the last, which repeats the first.
std::vector<GeoCoordinate> pointsOf(const OGRLinearRing& ring) {
  std::vector<GeoCoordinate> points;
  const int count = ring.getNumPoints();
  // Stops one short of the count: a single cell is traced as 5 points and gives 4. An empty ring
  // gives none.
  for (int i = 0; i + 1 < count; ++i) {
    // GDAL's x is the longitude and y the latitude, while GeoCoordinate is given the latitude
    // first.
    points.push_back(GeoCoordinate(ring.getY(i), ring.getX(i)));
  }
  return points;
}

}  // namespace

std::vector<TracedArea> traceAreas(const SignalRasterLayout& layout, std::span<const std::uint8_t> cells,
                                   std::uint8_t noValue) {
  registerDrivers();
  // GDAL's own messages would go to standard error; its failures become the error.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  // Pops the handler on every way out, throws included. Being declared before the datasets, it is
  // destroyed after them, so messages from closing them are kept quiet too.
  struct PopHandler {
    ~PopHandler() { CPLPopErrorHandler(); }
  } popHandler;
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* vectors = GetGDALDriverManager()->GetDriverByName("Memory");
  if (memory == nullptr || vectors == nullptr) fail("GDAL has no MEM or Memory driver");
  const DatasetPtr raster(memory->Create("", static_cast<int>(layout.columnCount), static_cast<int>(layout.rowCount),
                                         1, GDT_Byte, nullptr));
  if (!raster) fail("GDAL could not create the band raster");
  // The origin is the north-west corner and the row step is negative, so the pixel at column c,
  // row r starts at west + c × width, north - r × height. The polygonizer applies this, so its
  // points come out in degrees.
  std::array<double, 6> transform{layout.westLongitude(), layout.cellWidthDegrees, 0.0,
                                  layout.northLatitude(), 0.0, -layout.cellHeightDegrees};
  GDALRasterBand* band = raster->GetRasterBand(1);
  // GDAL's RasterIO takes a non-const buffer even for writing; it does not change it.
  if (raster->SetGeoTransform(transform.data()) != CE_None || band->SetNoDataValue(noValue) != CE_None ||
      band->RasterIO(GF_Write, 0, 0, static_cast<int>(layout.columnCount), static_cast<int>(layout.rowCount),
                     const_cast<std::uint8_t*>(cells.data()), static_cast<int>(layout.columnCount),
                     static_cast<int>(layout.rowCount), GDT_Byte, 0, 0, nullptr) != CE_None) {
    fail("GDAL could not fill the band raster");
  }

  // A dataset for vectors only, hence no size and no bands.
  const DatasetPtr traced(vectors->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  if (!traced) fail("GDAL could not create the polygon layer");
  OGRLayer* layer = traced->CreateLayer("areas", nullptr, wkbPolygon, nullptr);
  // The layer's first field, index 0: the polygonizer is told to store each area's cell value
  // there, and GetFieldAsInteger(0) reads it back below.
  OGRFieldDefn field("band", OFTInteger);
  if (layer == nullptr || layer->CreateField(&field) != OGRERR_NONE) fail("GDAL could not create the polygon layer");
  // The mask (from the NoData value) leaves the cells of no value out.
  if (GDALPolygonize(band, band->GetMaskBand(), OGRLayer::ToHandle(layer), 0, nullptr, nullptr, nullptr) != CE_None) {
    fail("GDAL could not polygonize the band raster");
  }

  std::vector<TracedArea> areas;
  layer->ResetReading();
  for (const auto& feature : *layer) {
    const OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry == nullptr || wkbFlatten(geometry->getGeometryType()) != wkbPolygon) {
      continue;
    }
    const OGRPolygon& polygon = *geometry->toPolygon();
    TracedArea area;
    area.value = feature->GetFieldAsInteger(0);
    // The exterior ring goes in before the holes, as TracedArea's order of rings requires.
    area.rings.push_back(pointsOf(*polygon.getExteriorRing()));
    for (int h = 0; h < polygon.getNumInteriorRings(); ++h) {
      area.rings.push_back(pointsOf(*polygon.getInteriorRing(h)));
    }
    areas.push_back(std::move(area));
  }
  return areas;
}

}  // namespace vantorel::gdalfiles
