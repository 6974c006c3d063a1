#include "core/elevation/ElevationError.h"

#include <string>
#include <vector>

#include "core/elevation/TerrainUnavailableError.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

struct DescriptionCase {
  const char* name;
  ElevationError error;
  ElevationError::Kind kind;
  std::int64_t code;
  std::string description;
};

class ElevationErrorText : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ElevationErrorText, ReadsAsTabled) {
  const DescriptionCase& c = GetParam();
  EXPECT_EQ(c.error.kind(), c.kind);
  EXPECT_EQ(c.error.code(), c.code);
  EXPECT_EQ(c.error.errorDescription(), c.description);
  EXPECT_EQ(std::string(c.error.what()), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElevationErrorText,
    ::testing::Values(
        DescriptionCase{"http500", ElevationError::badServerResponse(500), ElevationError::Kind::badServerResponse,
                        500, "Elevation server returned HTTP 500"},
        DescriptionCase{"http403", ElevationError::badServerResponse(403), ElevationError::Kind::badServerResponse,
                        403, "Elevation server returned HTTP 403"},
        DescriptionCase{"size1000", ElevationError::unexpectedTileSize(1000),
                        ElevationError::Kind::unexpectedTileSize, 1000,
                        "Elevation tile had an unexpected size (1000 bytes)"},
        // Never digit-grouped.
        DescriptionCase{"sizeUngrouped", ElevationError::unexpectedTileSize(25934400),
                        ElevationError::Kind::unexpectedTileSize, 25934400,
                        "Elevation tile had an unexpected size (25934400 bytes)"},
        DescriptionCase{"decompression", ElevationError::decompressionFailed(),
                        ElevationError::Kind::decompressionFailed, 0, "Could not decompress elevation tile"},
        DescriptionCase{"webPage", ElevationError::webPage(), ElevationError::Kind::webPage, 0,
                        "Elevation server sent a web page (HTML), not a tile"},
        DescriptionCase{"network", ElevationError::network("Could not resolve host: example.invalid"),
                        ElevationError::Kind::network, 0,
                        "Network error fetching elevation tile: Could not resolve host: example.invalid"}),
    [](const auto& info) { return info.param.name; });

TEST(ElevationError, NetworkCarriesTheTransportText) {
  const ElevationError error = ElevationError::network("Operation timed out after 60000 milliseconds");
  EXPECT_EQ(error.transportErrorDescription(), "Operation timed out after 60000 milliseconds");
}

// ---------------------------------------------------------------- tiles a run could not get

struct UnavailableCase {
  const char* name;
  std::vector<SRTMCell> cells;
  std::string message;
};

class TerrainUnavailableText : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(TerrainUnavailableText, StartsWithTheCauseAndSaysWhereTheFilesGo) {
  const std::string cause = "Network error fetching elevation tile: Could not resolve host: tiles.example.org";
  const TerrainUnavailableError error(cause, GetParam().cells, "/home/ann/.cache/Vantorel/ElevationCache");
  EXPECT_EQ(std::string(error.what()), cause + GetParam().message);
  EXPECT_EQ(error.causeDescription(), cause);
  EXPECT_EQ(error.cells(), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerrainUnavailableText,
    ::testing::Values(
        UnavailableCase{"one", {{44, -71}},
                        "; tile N44W071 (put N44W071.hgt into /home/ann/.cache/Vantorel/ElevationCache to work "
                        "offline)"},
        UnavailableCase{"two", {{43, -72}, {44, -71}},
                        "; tiles N43W072, N44W071 (put N43W072.hgt and N44W071.hgt into "
                        "/home/ann/.cache/Vantorel/ElevationCache to work offline)"},
        UnavailableCase{"three", {{43, -72}, {43, -71}, {44, -71}},
                        "; tiles N43W072, N43W071, N44W071 (put N43W072.hgt, N43W071.hgt and N44W071.hgt into "
                        "/home/ann/.cache/Vantorel/ElevationCache to work offline)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantorel
