// The super-overlay written with its tiles encoded in parallel against GDAL's own
// KMLSUPEROVERLAY driver, the reference: the same archive byte for byte, over
// rasters whose sides halve evenly, oddly and not at all, wide, tall and tiny, on
// both sides of the equator and the prime meridian, with names that need escaping,
// and with lines added to doc.kml (the driver's archive rewritten as the writers
// used to rewrite it).

#include "core/gdal/module/SuperOverlay.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include "core/export/SignalRasterWriters.h"
#include "core/gdal/module/GdalFiles.h"

namespace vantorel::gdalfiles {
namespace {

// The FALSE leaves the buffer with GDAL's memory file system, so the bytes are copied and nothing
// is freed here. A missing file gives an empty string, which is why the comparison first asserts
// that the reference is not empty.
std::string memoryFileBytes(const std::string& name) {
  vsi_l_offset length = 0;
  const GByte* bytes = VSIGetMemFileBuffer(name.c_str(), &length, FALSE);
  return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), length);
}

// VSIIngestFile allocates the buffer, with -1 meaning no size limit, and the caller has to release
// it with VSIFree. A file that cannot be read gives an empty string, the same as an empty file.
std::string readWhole(const std::string& name) {
  GByte* bytes = nullptr;
  vsi_l_offset size = 0;
  if (!VSIIngestFile(nullptr, name.c_str(), &bytes, &size, -1)) return {};
  std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  VSIFree(bytes);
  return text;
}

// How the writers added lines to the driver's archive: copied into a new one entry
// by entry, doc.kml first with the lines before its closing </Document>, folders
// left out.
void rewriteAdding(const std::string& from, const std::string& to, const std::string& insert) {
  const std::string source = "/vsizip/" + from;
  std::vector<std::string> names;
  if (char** listed = VSIReadDirRecursive(source.c_str())) {
    for (char** name = listed; *name != nullptr; ++name) names.emplace_back(*name);
    CSLDestroy(listed);
  }
  std::string document = readWhole(source + "/doc.kml");
  // The last closing tag is the document's own. Were there none, rfind would return npos and
  // insert would throw std::out_of_range.
  document.insert(document.rfind("</Document>"), insert);
  // A failed ASSERT_ returns from this lambda only: the test is marked failed, but the remaining
  // entries are still attempted.
  const auto put = [&](const std::string& name, const std::string& bytes) {
    VSILFILE* file = VSIFOpenL(("/vsizip/" + to + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(VSIFCloseL(file), 0);
  };
  put("doc.kml", document);
  for (const std::string& name : names) {
    VSIStatBufL stat;
    // doc.kml is already written with its lines, so copying it again would add a second entry.
    // Folders are recognised by a trailing slash or by their stat mode.
    if (name == "doc.kml" || (!name.empty() && name.back() == '/') ||
        VSIStatL((source + "/" + name).c_str(), &stat) != 0 || VSI_ISDIR(stat.st_mode)) {
      continue;
    }
    put(name, readWhole(source + "/" + name));
  }
}

struct OverlayCase {
  // Also the suffix of the test's name, so it may hold only letters, digits and underscores, and
  // must be unique among the cases.
  const char* name;
  int width;
  int height;
  double westLongitude;
  double northLatitude;
  double cellDegrees;
  bool addsLines;
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the case's name
// instead of the struct's raw bytes.
void PrintTo(const OverlayCase& c, std::ostream* out) { *out << c.name; }

// An RGBA map as the writers colour one: bands in rings, transparent outside,
// with a noisy patch that compresses badly.
DatasetPtr coloredRaster(const OverlayCase& c) {
  // Drivers must be registered before the lookup below, or MEM would not be found.
  registerDrivers();
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  DatasetPtr raster(memory->Create("", c.width, c.height, 4, GDT_Byte, nullptr));
  // North-up: the origin is the north-west corner, and the row step is negative because latitude
  // falls as rows go down.
  const std::array<double, 6> transform{c.westLongitude, c.cellDegrees, 0.0, c.northLatitude, 0.0, -c.cellDegrees};
  raster->SetGeoTransform(const_cast<double*>(transform.data()));
  // Seeded from the size alone, so each run, and both cases of 1600 by 1600, draw the same noise.
  std::mt19937 random(static_cast<unsigned>(c.width * 7919 + c.height));
  std::uniform_int_distribution<int> noise(0, 255);
  std::vector<GByte> pixels(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4);
  for (int row = 0; row < c.height; ++row) {
    for (int column = 0; column < c.width; ++column) {
      GByte* out = &pixels[(static_cast<std::size_t>(row) * static_cast<std::size_t>(c.width) +
                            static_cast<std::size_t>(column)) * 4];
      const double dx = column - c.width / 2.0;
      const double dy = row - c.height / 2.0;
      const int ring = static_cast<int>(std::sqrt(dx * dx + dy * dy) / 40.0);
      const bool noisy = column < c.width / 5 && row < c.height / 5;
      // The casts wrap modulo 256: ring 7 gives red 280, stored as 24, and green -10, stored as
      // 246. Transparent pixels, from ring 6 or 240 cells out, therefore still carry varied
      // colours, and these must match in the tiles too.
      out[0] = static_cast<GByte>(noisy ? noise(random) : 40 * ring);
      out[1] = static_cast<GByte>(noisy ? noise(random) : 200 - 30 * ring);
      out[2] = static_cast<GByte>(noisy ? noise(random) : 25);
      out[3] = static_cast<GByte>(ring > 5 ? 0 : 115);
    }
  }
  std::array<int, 4> bands{1, 2, 3, 4};
  // The buffer is interleaved by pixel: 4 bytes to the next pixel, width * 4 to the next row, 1 to
  // the next band.
  EXPECT_EQ(raster->RasterIO(GF_Write, 0, 0, c.width, c.height, pixels.data(), c.width, c.height, GDT_Byte, 4,
                             bands.data(), 4, static_cast<GSpacing>(c.width) * 4, 1, nullptr),
            CE_None);
  return raster;
}

class SuperOverlay : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(SuperOverlay, IsTheDriversArchiveByteForByte) {
  const OverlayCase& c = GetParam();
  const DatasetPtr raster = coloredRaster(c);
  // Markup characters, quotes and a control character make both writers escape the name, and the
  // results must agree.
  const std::string name = "Signal map: <Talk-out> & \"both\"\x01 level";
  const std::string description = "<p><b>Legend</b> &amp; -80 dBm</p>\n<table><tr><td>x</td></tr></table>";
  const std::string lines = c.addsLines ? "\t\t<Folder><name>Farthest reach</name></Folder>\n" : "";
  const MemoryFolder folder;

  const std::string driverFile = folder.file("driver.kmz");
  {
    const GdalErrorCapture errors;
    CPLStringList options;
    options.SetNameValue("FORMAT", "PNG");
    options.SetNameValue("NAME", name.c_str());
    options.SetNameValue("DESCRIPTION", description.c_str());
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("KMLSUPEROVERLAY");
    ASSERT_NE(driver, nullptr);
    // The returned dataset is dropped at the end of this statement, so the archive is closed
    // before errors are checked and its bytes are read.
    DatasetPtr(driver->CreateCopy(driverFile.c_str(), raster.get(), FALSE, options.List(), nullptr, nullptr));
    ASSERT_FALSE(errors.failed());
  }
  std::string reference = driverFile;
  // The driver cannot be handed extra lines, so its finished archive is rewritten for comparison;
  // without lines it is compared directly.
  if (c.addsLines) {
    reference = folder.file("rewritten.kmz");
    rewriteAdding(driverFile, reference, lines);
  }

  const std::string parallelFile = folder.file("parallel.kmz");
  {
    const GdalErrorCapture errors;
    writeSuperOverlay(parallelFile, *raster, name, description, lines, "KMZ", errors);
  }
  const std::string expected = memoryFileBytes(reference);
  const std::string actual = memoryFileBytes(parallelFile);
  ASSERT_GT(expected.size(), 0u);
  EXPECT_EQ(actual.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary archives; the
  // size check above gives a first hint.
  EXPECT_TRUE(actual == expected);
}

// Sides of 1600 halve to 800, 400 and 200, while 1203 and 817 are odd from the start.
// "oddSidesWithLines" runs from longitude -0.25 to 0.953 and latitude 0.1 to -0.717, so it crosses
// both the prime meridian and the equator. "tall" ends at 179.71, short of the antimeridian.
INSTANTIATE_TEST_SUITE_P(
    Rasters, SuperOverlay,
    ::testing::Values(OverlayCase{"evenHalvings", 1600, 1600, -118.5, 36.9, 0.0003, false},
                      OverlayCase{"evenHalvingsWithLines", 1600, 1600, -118.5, 36.9, 0.0003, true},
                      OverlayCase{"oddSides", 1203, 817, 2.25, -33.5, 0.001, false},
                      OverlayCase{"oddSidesWithLines", 1203, 817, -0.25, 0.1, 0.001, true},
                      OverlayCase{"tall", 300, 1100, 179.5, 71.0, 0.0007, true},
                      OverlayCase{"wide", 1100, 120, -179.9, -60.0, 0.0005, false},
                      OverlayCase{"oneTile", 240, 160, 10.0, 50.0, 0.01, false},
                      OverlayCase{"oneTileWithLines", 401, 3, 10.0, 50.0, 0.01, true}),
    [](const ::testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

TEST(SuperOverlayErrors, RefusesARasterThatIsNotRGBA) {
  registerDrivers();
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  // One band instead of four: the writer must throw its own error type rather than produce an
  // archive.
  const DatasetPtr gray(memory->Create("", 64, 64, 1, GDT_Byte, nullptr));
  const MemoryFolder folder;
  const GdalErrorCapture errors;
  EXPECT_THROW(writeSuperOverlay(folder.file("gray.kmz"), *gray, "x", "", "", "KMZ", errors), SignalRasterWriteError);
}

}  // namespace
}  // namespace vantorel::gdalfiles
