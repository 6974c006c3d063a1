// S-meter readings against IARU Region 1 Technical Recommendation R.1: S9 is -93 dBm
// from 30 MHz up (50 µV into 50 Ω) and -73 dBm below, 6 dB per S-unit; the values
// below are those of the recommendation's table, one row per way people log them.

#include "core/reports/SMeterReading.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

struct ReadingCase {
  std::string_view reading;
  double frequencyMHz;
  std::optional<double> dbm;  // none: not a reading
};

class SMeterReadingTable : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(SMeterReadingTable, ReadsAsTheRecommendationDefines) {
  const ReadingCase& c = GetParam();
  EXPECT_EQ(SMeterReading::dbm(c.reading, c.frequencyMHz), c.dbm) << "\"" << c.reading << "\" at " << c.frequencyMHz;
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SMeterReadingTable,
    ::testing::Values(
        // VHF and up: S9 = -93 dBm.
        ReadingCase{"S9", 146.52, -93.0}, ReadingCase{"S1", 146.52, -141.0}, ReadingCase{"S5", 446.0, -117.0},
        ReadingCase{"S7", 146.52, -105.0}, ReadingCase{"s3", 146.52, -129.0}, ReadingCase{"7", 146.52, -105.0},
        ReadingCase{"S9+10", 146.52, -83.0}, ReadingCase{"S9+20dB", 146.52, -73.0},
        ReadingCase{"s9 + 20 dB", 146.52, -73.0}, ReadingCase{"S9+40DB", 1296.0, -53.0},
        ReadingCase{"S9+0", 146.52, -93.0}, ReadingCase{"S9+7.5", 146.52, -85.5},
        ReadingCase{"  S 6  ", 146.52, -111.0}, ReadingCase{"9", 30.0, -93.0},
        // HF: S9 = -73 dBm.
        ReadingCase{"S9", 29.999, -73.0}, ReadingCase{"S9", 14.2, -73.0}, ReadingCase{"S1", 3.7, -121.0},
        ReadingCase{"S9+20dB", 7.1, -53.0}, ReadingCase{"s5", 7.1, -97.0},
        // Not readings.
        ReadingCase{"", 146.52, std::nullopt}, ReadingCase{"S", 146.52, std::nullopt},
        ReadingCase{"S0", 146.52, std::nullopt}, ReadingCase{"S10", 146.52, std::nullopt},
        ReadingCase{"S7.5", 146.52, std::nullopt}, ReadingCase{"S7+10", 146.52, std::nullopt},
        ReadingCase{"S9+", 146.52, std::nullopt}, ReadingCase{"S9+-5", 146.52, std::nullopt},
        ReadingCase{"S9-5", 146.52, std::nullopt}, ReadingCase{"S9dB", 146.52, std::nullopt},
        ReadingCase{"-93", 146.52, std::nullopt}, ReadingCase{"S9+ten", 146.52, std::nullopt},
        ReadingCase{"SS9", 146.52, std::nullopt}, ReadingCase{"S9+1e999", 146.52, std::nullopt}));

}  // namespace
}  // namespace vantorel
