// The error figures against values worked by hand, one row per set of errors.

#include "core/reports/ErrorStatistics.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

struct StatisticsCase {
  const char* name;
  std::vector<double> errorsDb;
  double mean, rmse, stdDev, medianAbs;
};

class ErrorStatisticsTable : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(ErrorStatisticsTable, MatchesTheFiguresWorkedByHand) {
  const StatisticsCase& c = GetParam();
  const ErrorStatistics statistics = ErrorStatistics::of(c.errorsDb);
  EXPECT_EQ(statistics.count, static_cast<std::int64_t>(c.errorsDb.size()));
  EXPECT_DOUBLE_EQ(statistics.meanErrorDb, c.mean);
  EXPECT_DOUBLE_EQ(statistics.rmseDb, c.rmse);
  EXPECT_DOUBLE_EQ(statistics.stdDevDb, c.stdDev);
  EXPECT_DOUBLE_EQ(statistics.medianAbsErrorDb, c.medianAbs);
  EXPECT_EQ(statistics.calibrationOffsetDb, -statistics.meanErrorDb);
  EXPECT_EQ(statistics.rmseAfterOffsetDb, statistics.stdDevDb);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ErrorStatisticsTable,
    ::testing::Values(
        // mean 2, squares 1+1+9+25 = 36, deviations 1+9+1+9 = 20, |e| 1 1 3 5.
        StatisticsCase{"fourErrors", {1.0, -1.0, 3.0, 5.0}, 2.0, 3.0, std::sqrt(5.0), 2.0},
        StatisticsCase{"one", {-4.0}, -4.0, 4.0, 0.0, 4.0},
        // |e| 0.5 2 2 7 9: the middle one.
        StatisticsCase{"oddCount", {-2.0, 7.0, 0.5, -9.0, 2.0}, -0.3, std::sqrt(138.25 / 5.0),
                       std::sqrt((2.89 + 53.29 + 0.64 + 75.69 + 5.29) / 5.0), 2.0},
        // A spread of 1/16 dB under a bias of 10^8 dB, all exact in binary: the mean
        // of the squares less the square of the mean would lose the spread.
        StatisticsCase{"smallSpreadLargeBias", {1e8 + 0.0625, 1e8 - 0.0625, 1e8 + 0.0625, 1e8 - 0.0625}, 1e8,
                       std::sqrt(((1e8 + 0.0625) * (1e8 + 0.0625) + (1e8 - 0.0625) * (1e8 - 0.0625)) / 2.0), 0.0625,
                       1e8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorStatistics, NoErrorsHaveNoFigures) {
  const ErrorStatistics statistics = ErrorStatistics::of({});
  EXPECT_EQ(statistics.count, 0);
  for (const double figure : {statistics.meanErrorDb, statistics.rmseDb, statistics.stdDevDb,
                              statistics.medianAbsErrorDb, statistics.calibrationOffsetDb,
                              statistics.rmseAfterOffsetDb}) {
    EXPECT_TRUE(std::isnan(figure));
  }
}

}  // namespace
}  // namespace vantorel
