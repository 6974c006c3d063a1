#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/units/CoordinateParsing.h"
#include "core/units/NumberText.h"
#include "core/units/UnitSystem.h"

namespace vantorel {
namespace {

using namespace std::string_view_literals;

TEST(UnitSystemTest, ConversionsGiveExactDisplayValues) {
  EXPECT_EQ(heightFromMeters(UnitSystem::imperial, 30.48), 100.0);
  EXPECT_EQ(heightFromMeters(UnitSystem::metric, 30.48), 30.48);
  EXPECT_EQ(distanceFromKilometers(UnitSystem::imperial, 40.2336), 25.0);
  EXPECT_EQ(distanceFromKilometers(UnitSystem::metric, 40.2336), 40.2336);
  EXPECT_EQ(metersFromHeight(UnitSystem::imperial, 100.0), 30.48);
  EXPECT_EQ(metersFromHeight(UnitSystem::metric, 100.0), 100.0);
  EXPECT_EQ(kilometersFromDistance(UnitSystem::imperial, 25.0), 40.2336);
  EXPECT_EQ(kilometersFromDistance(UnitSystem::metric, 25.0), 25.0);
  // Division, not multiplication by a reciprocal: 1.5 m is 1.5 / 0.3048 ft exactly.
  EXPECT_EQ(heightFromMeters(UnitSystem::imperial, 1.5), 1.5 / 0.3048);
  EXPECT_EQ(kilometersFromDistance(UnitSystem::imperial, 10.0), 16.09344);
}

TEST(UnitSystemTest, RawValuesLabelsAndOrder) {
  EXPECT_EQ(allCases<UnitSystem>(), (std::array{UnitSystem::imperial, UnitSystem::metric}));
  EXPECT_EQ(rawValue(UnitSystem::imperial), "Imperial (ft, mi)");
  EXPECT_EQ(id(UnitSystem::metric), "Metric (m, km)");
  EXPECT_EQ(heightUnitLabel(UnitSystem::imperial), "ft");
  EXPECT_EQ(heightUnitLabel(UnitSystem::metric), "m");
  EXPECT_EQ(distanceUnitLabel(UnitSystem::imperial), "mi");
  EXPECT_EQ(distanceUnitLabel(UnitSystem::metric), "km");
  EXPECT_EQ(fromRawValue<UnitSystem>("Metric (m, km)"), UnitSystem::metric);
  EXPECT_EQ(fromRawValue<UnitSystem>("Imperial (ft, mi)"), UnitSystem::imperial);
  for (const auto text : {"metric"sv, "Metric"sv, "Metric (m, km) "sv, ""sv}) {
    EXPECT_EQ(fromRawValue<UnitSystem>(text), std::nullopt) << text;
  }
}

// Every reading and printing test runs twice: in the "C" locale and in a German
// one, whose decimal comma plain strtod and printf would follow.
class InLocale : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr)
        << "locale " << GetParam() << " is not installed; scripts/setup generates it";
    if (std::string_view(GetParam()) != "C") {
      // Make sure the locale really changes what the C library does.
      std::array<char, 16> printed{};
      std::snprintf(printed.data(), printed.size(), "%.1f", 1.5);
      ASSERT_STREQ(printed.data(), "1,5");
      ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
    }
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

INSTANTIATE_TEST_SUITE_P(Locales, InLocale, testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

TEST_P(InLocale, ReadingTakesExactlyOneDecimalLiteral) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string_view text;
    std::optional<double> expected;
  } cases[] = {
      {"36.578581", 36.578581},
      {"-118.291995", -118.291995},
      {"5.", 5.0},
      {".5", 0.5},
      {"1e1", 10.0},
      {"2E-1", 0.2},
      {"-1.5e+2", -150.0},
      {"-0", -0.0},
      {"007", 7.0},
      {"1e999", inf},  // overflow reads as infinity, as strtod gives it
      {"-1e999", -inf},
      {"1e-999", 0.0},
      // Decimal notation only: strtod would read all of these.
      {"+36.5", std::nullopt},
      {"+5", std::nullopt},
      {"0x10", std::nullopt},
      {"0x1p4", std::nullopt},
      {"0X1.8P1", std::nullopt},
      {"-0x10", std::nullopt},
      {"0x.8", std::nullopt},
      {"inf", std::nullopt},
      {"-INFINITY", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"-nan", std::nullopt},
      {"nan(123)", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"\t1", std::nullopt},
      {"\n1", std::nullopt},
      {"1 ", std::nullopt},
      {"1\n", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5.2", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"-", std::nullopt},
      {"-.", std::nullopt},
      {"1e+", std::nullopt},
      {"1e5.5", std::nullopt},
      {"0x", std::nullopt},
      {"0xg", std::nullopt},
      {"infx", std::nullopt},
      {"N36.5", std::nullopt},
      {"1\0"
       "2"sv,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText::read(c.text), c.expected) << '"' << c.text << '"';
  }
  EXPECT_TRUE(std::signbit(*NumberText::read("-0")));
}

TEST_P(InLocale, PrintingUsesAPointAndRoundsCorrectly) {
  const struct {
    double value;
    int digits;
    const char* expected;
  } cases[] = {
      {36.578581, 6, "36.578581"},
      {-118.291995, 6, "-118.291995"},
      {0.0, 6, "0.000000"},
      {1.23456789, 6, "1.234568"},
      {2.0, 6, "2.000000"},
      {146.52, 1, "146.5"},
      {462.675, 1, "462.7"},
      {0.25, 1, "0.2"},  // exactly halfway: to even, as printf does
      {0.35, 1, "0.3"},  // 0.35 is stored slightly below the half
      {-0.04, 1, "-0.0"},
      {1e21, 1, "1000000000000000000000.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText::fixed(c.value, c.digits), c.expected) << c.value;
  }
}

// As "%+.1f" prints: the sign always, that of a negative value rounded to 0 kept.
TEST_P(InLocale, PrintingWithASignAlwaysWritten) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {{3.0, "+3.0"}, {-2.54, "-2.5"}, {0.0, "+0.0"}, {-0.04, "-0.0"}, {12.25, "+12.2"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText::signedFixed(c.value, 1), c.expected) << c.value;
  }
}

TEST_P(InLocale, TrimmedNumbersKeepTheDigitsThatSaySomething) {
  const struct {
    double value;
    int most;
    int fewest;
    const char* expected;
  } cases[] = {
      {146.52, 6, 1, "146.52"},
      {462.5625, 6, 1, "462.5625"},
      {440.0, 6, 1, "440.0"},
      {4.921259842519685, 2, 1, "4.92"},
      {18.641135767120976, 2, 1, "18.64"},
      {30.48, 2, 1, "30.48"},
      {2.0, 6, 0, "2"},
      {0.0000004, 6, 1, "0.0"},
      {-0.0000004, 6, 1, "0.0"},  // no "-0.0"
      {-3.5, 6, 1, "-3.5"},
      {1.005, 2, 0, "1"},  // 1.005 is stored slightly below the half
      {99.995, 2, 1, "100.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText::trimmed(c.value, c.most, c.fewest), c.expected) << c.value;
  }
}

TEST_P(InLocale, ParsingAPastedPair) {
  const struct {
    std::string_view text;
    std::optional<GeoCoordinate> expected;
  } cases[] = {
      {"36.578581, -118.291995", GeoCoordinate(36.578581, -118.291995)},
      {"36.578581,-118.291995", GeoCoordinate(36.578581, -118.291995)},
      {"36.578581 -118.291995", GeoCoordinate(36.578581, -118.291995)},
      {" 36.578581 ,, -118.291995 ", GeoCoordinate(36.578581, -118.291995)},
      {",36.578581   -118.291995,", GeoCoordinate(36.578581, -118.291995)},
      {"90, 180", GeoCoordinate(90, 180)},
      {"-90, -180", GeoCoordinate(-90, -180)},
      {"1e1, 2e1", GeoCoordinate(10, 20)},
      {"+36.5, -118.2", std::nullopt},
      {"0x10, -0x1p4", std::nullopt},
      {"90.000001, 0", std::nullopt},
      {"0, -180.5", std::nullopt},
      {"36.5", std::nullopt},
      {"36.5, -118.2, 100", std::nullopt},
      {"36.5\t-118.2", std::nullopt},
      {"36.5, -118.2\n", std::nullopt},
      {"36,5 -118,2", std::nullopt},
      {"nan, 0", std::nullopt},
      {"0, nan", std::nullopt},
      {"inf, 0", std::nullopt},
      {"0, -inf", std::nullopt},
      {"N36.5, W118.2", std::nullopt},
      {"", std::nullopt},
      {" , ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoordinateParsing::parse(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST_P(InLocale, FormattingAndReadingBack) {
  EXPECT_EQ(CoordinateParsing::format(GeoCoordinate(36.578581, -118.291995)), "36.578581, -118.291995");
  EXPECT_EQ(CoordinateParsing::format(GeoCoordinate(0, 0)), "0.000000, 0.000000");
  EXPECT_EQ(CoordinateParsing::format(GeoCoordinate(1.23456789, 2)), "1.234568, 2.000000");
  for (const GeoCoordinate c : {GeoCoordinate(90, -180), GeoCoordinate(-89.9999996, 179.9999996),
                                GeoCoordinate(47.6062, -122.3321), GeoCoordinate(-0.0000004, 0.1234565)}) {
    const auto back = CoordinateParsing::parse(CoordinateParsing::format(c));
    ASSERT_TRUE(back.has_value()) << CoordinateParsing::format(c);
    const GeoCoordinate rounded(*NumberText::read(NumberText::fixed(c.latitude, 6)),
                                *NumberText::read(NumberText::fixed(c.longitude, 6)));
    EXPECT_EQ(*back, rounded);
    EXPECT_NEAR(back->latitude, c.latitude, 5.000001e-7);
    EXPECT_NEAR(back->longitude, c.longitude, 5.000001e-7);
  }
}

TEST_P(InLocale, SiteFromTwoFields) {
  const struct {
    std::string_view latitude;
    std::string_view longitude;
    std::optional<GeoCoordinate> expected;
  } cases[] = {
      {"36.578581", "-118.291995", GeoCoordinate(36.578581, -118.291995)},
      {"90", "-180", GeoCoordinate(90, -180)},
      {"90.0001", "0", std::nullopt},
      {"0", "180.0001", std::nullopt},
      {" 36.5", "0", std::nullopt},
      {"36.5 ", "0", std::nullopt},
      {"", "0", std::nullopt},
      {"36,5", "0", std::nullopt},
      {"0", "nan", std::nullopt},
      {"0x10", "0", std::nullopt},
      {"+5", "0", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoordinateParsing::fromFields(c.latitude, c.longitude), c.expected)
        << '"' << c.latitude << "\" \"" << c.longitude << '"';
  }
}

}  // namespace
}  // namespace vantorel
