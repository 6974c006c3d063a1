#pragma once

#include <cstdint>
#include <limits>
#include <span>

namespace vantorel {

// How far predictions miss what was measured, from the errors predicted − measured
// (dB): positive errors are predictions too strong.
//
// Every figure is NaN for no errors. The offset is the one fitted by least squares:
// adding it to every prediction removes the bias, and what is left is the spread:
// rmseAfterOffsetDb is stdDevDb, to the last bit (error + (−mean) is error − mean in
// IEEE arithmetic). Both are given, as a user asks the one and a statistician the
// other.
struct ErrorStatistics {
  static constexpr double none = std::numeric_limits<double>::quiet_NaN();

  std::int64_t count = 0;
  double meanErrorDb = none;          // the bias
  double rmseDb = none;               // root of the mean squared error
  double stdDevDb = none;             // population standard deviation about the mean
  double medianAbsErrorDb = none;     // of |error|; the mean of the middle two for an even count
  double calibrationOffsetDb = none;  // −bias: the dB to add to every prediction
  double rmseAfterOffsetDb = none;    // RMS of error + calibrationOffsetDb

  // The figures of `errorsDb`, summed in their order (so a result does not depend
  // on how the errors were computed, only on their order). Non-finite errors are
  // the caller's to keep out: they would make every figure non-finite.
  static ErrorStatistics of(std::span<const double> errorsDb);
};

}  // namespace vantorel
