#include "core/reports/ErrorStatistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantorel {

ErrorStatistics ErrorStatistics::of(std::span<const double> errorsDb) {
  ErrorStatistics statistics;
  statistics.count = static_cast<std::int64_t>(errorsDb.size());
  if (errorsDb.empty()) {
    return statistics;
  }
  const double n = static_cast<double>(errorsDb.size());
  double sum = 0.0;
  double sumOfSquares = 0.0;
  for (const double error : errorsDb) {
    sum += error;
    sumOfSquares += error * error;
  }
  const double mean = sum / n;
  // About the mean itself rather than from the two sums: their difference loses the
  // digits of a small spread under a large bias.
  double deviations = 0.0;
  for (const double error : errorsDb) {
    deviations += (error - mean) * (error - mean);
  }
  statistics.meanErrorDb = mean;
  statistics.rmseDb = std::sqrt(sumOfSquares / n);
  statistics.stdDevDb = std::sqrt(deviations / n);
  statistics.calibrationOffsetDb = -mean;
  // Each error with the offset added is error − mean, the deviation above.
  statistics.rmseAfterOffsetDb = statistics.stdDevDb;

  std::vector<double> magnitudes(errorsDb.size());
  std::transform(errorsDb.begin(), errorsDb.end(), magnitudes.begin(), [](double error) { return std::fabs(error); });
  const std::size_t middle = magnitudes.size() / 2;
  std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(middle), magnitudes.end());
  const double upper = magnitudes[middle];
  if (magnitudes.size() % 2 == 1) {
    statistics.medianAbsErrorDb = upper;
  } else {
    // The largest of the lower half, which nth_element left before the middle.
    const double lower = *std::max_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(middle));
    statistics.medianAbsErrorDb = (lower + upper) / 2.0;
  }
  return statistics;
}

}  // namespace vantorel
