// The errors' colours: the stops themselves, halfway between two, the deep ends held
// beyond ±20 dB, and white for no number.

#include "core/reports/ErrorColorRamp.h"

#include <limits>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

void expectColor(const ColorRGBA& actual, const ColorRGBA& expected, double errorDb) {
  EXPECT_DOUBLE_EQ(actual.r, expected.r) << errorDb;
  EXPECT_DOUBLE_EQ(actual.g, expected.g) << errorDb;
  EXPECT_DOUBLE_EQ(actual.b, expected.b) << errorDb;
  EXPECT_DOUBLE_EQ(actual.a, expected.a) << errorDb;
}

TEST(ErrorColorRamp, DivergesFromWhiteAtZero) {
  for (const ErrorColorRamp::Stop& stop : ErrorColorRamp::stops) {
    expectColor(ErrorColorRamp::colorAt(stop.errorDb), stop.color, stop.errorDb);
  }
  expectColor(ErrorColorRamp::colorAt(0.0), {247 / 255.0, 247 / 255.0, 247 / 255.0, 1.0}, 0.0);
  // Halfway from white to the light red of +10 dB.
  const ColorRGBA& white = ErrorColorRamp::stops[2].color;
  const ColorRGBA& lightRed = ErrorColorRamp::stops[3].color;
  expectColor(ErrorColorRamp::colorAt(5.0),
              {(white.r + lightRed.r) / 2, (white.g + lightRed.g) / 2, (white.b + lightRed.b) / 2, 1.0}, 5.0);
  // Too weak is blue, too strong red.
  EXPECT_GT(ErrorColorRamp::colorAt(-12.0).b, ErrorColorRamp::colorAt(-12.0).r);
  EXPECT_GT(ErrorColorRamp::colorAt(12.0).r, ErrorColorRamp::colorAt(12.0).b);
  expectColor(ErrorColorRamp::colorAt(-45.0), ErrorColorRamp::stops.front().color, -45.0);
  expectColor(ErrorColorRamp::colorAt(std::numeric_limits<double>::infinity()), ErrorColorRamp::stops.back().color,
              1e300);
  expectColor(ErrorColorRamp::colorAt(std::numeric_limits<double>::quiet_NaN()), white, 0.0);
}

}  // namespace
}  // namespace vantorel
