#pragma once

// Raster files made with GDAL for the tests and benchmarks of the terrain readers:
// a GeoTIFF (or any GDAL format) of one band or more, in any CRS, with or without
// NoData, a unit and a CRS at all.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace vantorel::testing {

struct RasterFixture {
  int columns = 2;
  int rows = 2;
  std::array<double, 6> geoTransform{0.0, 1.0, 0.0, 0.0, 0.0, -1.0};
  // EPSG code of the CRS; 0 for none.
  int epsg = 4326;
  GDALDataType type = GDT_Float32;
  int bands = 1;
  std::optional<double> noData;
  std::string unit;  // the band's unit type, e.g. "ft"; empty: none
  std::string driver = "GTiff";
  // GTiff creation options (tiled 256 × 256 by default).
  std::vector<std::string> options{"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"};
  // The stored value of cell (column, row).
  std::function<double(int column, int row)> value = [](int, int) { return 0.0; };
};

// Writes `fixture` to `path`, row by row; throws std::runtime_error when GDAL fails.
inline void writeRaster(const std::filesystem::path& path, const RasterFixture& fixture) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(fixture.driver.c_str());
  if (driver == nullptr) throw std::runtime_error("no GDAL driver " + fixture.driver);
  CPLStringList options;
  if (fixture.driver == "GTiff") {
    for (const std::string& option : fixture.options) options.AddString(option.c_str());
  }
  GDALDataset* dataset = driver->Create(path.c_str(), fixture.columns, fixture.rows, fixture.bands, fixture.type,
                                        options.List());
  if (dataset == nullptr) throw std::runtime_error("GDAL could not create " + path.string());
  std::array<double, 6> transform = fixture.geoTransform;
  dataset->SetGeoTransform(transform.data());
  if (fixture.epsg != 0) {
    OGRSpatialReference reference;
    reference.importFromEPSG(fixture.epsg);
    dataset->SetSpatialRef(&reference);
  }
  std::vector<double> row(static_cast<std::size_t>(fixture.columns));
  for (int b = 1; b <= fixture.bands; ++b) {
    GDALRasterBand* band = dataset->GetRasterBand(b);
    if (fixture.noData) band->SetNoDataValue(*fixture.noData);
    if (!fixture.unit.empty()) band->SetUnitType(fixture.unit.c_str());
    for (int r = 0; r < fixture.rows; ++r) {
      for (int c = 0; c < fixture.columns; ++c) row[static_cast<std::size_t>(c)] = fixture.value(c, r);
      if (band->RasterIO(GF_Write, 0, r, fixture.columns, 1, row.data(), fixture.columns, 1, GDT_Float64, 0, 0,
                         nullptr) != CE_None) {
        GDALClose(dataset);
        throw std::runtime_error("GDAL could not write " + path.string());
      }
    }
  }
  GDALClose(dataset);
}

// The geotransform of a grid on the SRTM lattice: `cellsPerDegree` cells a degree,
// the centre of cell (0, 0) on (westLongitude, northLatitude), as GDAL's HGT driver
// places a tile.
inline std::array<double, 6> srtmLatticeTransform(double westLongitude, double northLatitude, int cellsPerDegree) {
  const double size = 1.0 / cellsPerDegree;
  return {westLongitude - 0.5 * size, size, 0.0, northLatitude + 0.5 * size, 0.0, -size};
}

}  // namespace vantorel::testing
