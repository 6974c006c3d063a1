// The calibration offset in a profile: the optional "calibrationOffsetDb" key, written
// only when the offset is not 0.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/profile/RepeaterProfile.h"
#include "tests/support/ProfileFixtures.h"

namespace vantorel {
namespace {

using testing::readProfileText;
using testing::siteProfile;

// What an uncalibrated profile is written as: no calibration key.
constexpr std::string_view kUncalibratedFile = testing::siteProfileFile;
// A profile of an older version, from before the station and the offset.
constexpr std::string_view kOlderFile = testing::earlierSiteProfileFile;

TEST(CalibrationOffsetProfile, NoOffsetWritesNoKey) {
  RepeaterProfile profile = siteProfile();
  EXPECT_EQ(profile.writeJSON(), kUncalibratedFile);
  profile.modelSettings.calibrationOffsetDb = -0.0;  // equal to 0: no offset either
  EXPECT_EQ(profile.writeJSON(), kUncalibratedFile);
}

TEST(CalibrationOffsetProfile, AnOffsetIsWrittenAtTheTopAndReadBackEqual) {
  for (const double offset : {-7.3, 0.1, 12.0, -100.0}) {
    RepeaterProfile profile = siteProfile();
    profile.modelSettings.calibrationOffsetDb = offset;
    const std::string written = profile.writeJSON();
    EXPECT_NE(written.find("\n  \"calibrationOffsetDb\": "), std::string::npos) << written;
    EXPECT_EQ(readProfileText(written).modelSettings.calibrationOffsetDb, offset);
  }
}

TEST(CalibrationOffsetProfile, AnAbsentOrNullKeyReadsAsNoOffset) {
  EXPECT_EQ(readProfileText(kUncalibratedFile).modelSettings.calibrationOffsetDb, 0.0);
  EXPECT_EQ(readProfileText(kOlderFile).modelSettings.calibrationOffsetDb, 0.0);
  std::string withNull(kOlderFile);
  withNull.insert(2, "  \"calibrationOffsetDb\": null,\n");
  EXPECT_EQ(readProfileText(withNull).modelSettings.calibrationOffsetDb, 0.0);
}

TEST(CalibrationOffsetProfile, RefusesAnOffsetThatIsNoNumber) {
  std::string text(kUncalibratedFile);
  text.insert(2, "  \"calibrationOffsetDb\": \"+3 dB\",\n");
  try {
    (void)readProfileText(text);
    ADD_FAILURE() << "read succeeded";
  } catch (const ProfileFormatError& error) {
    EXPECT_STREQ(error.what(), "the field \"calibrationOffsetDb\" must be a number");
  }
}

}  // namespace
}  // namespace vantorel
