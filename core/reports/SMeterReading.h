#pragma once

#include <optional>
#include <string_view>

// S-meter readings as IARU Region 1 Technical Recommendation R.1 defines them: S9 is
// -93 dBm (50 µV at 50 Ω) from 30 MHz up and -73 dBm below it, each S-unit is 6 dB,
// from S1 to S9, and a level above S9 is written as the dB beyond it ("S9+20dB").
namespace vantorel::SMeterReading {

inline constexpr double s9DbmFrom30MHz = -93.0;
inline constexpr double s9DbmBelow30MHz = -73.0;
inline constexpr double dbPerSUnit = 6.0;
// VHF begins here: the recommendation's two scales part at 30 MHz.
inline constexpr double vhfFromMHz = 30.0;

// The level in dBm of a reading as people log it: "S7", "s3", "7", "S9+10",
// "S9+20dB", "S9 + 20 dB" (letter case and spaces free, the "S" and the "dB"
// optional); the dB over S9 a decimal number of 0 or more. None for anything else:
// S0 or S10, a fraction of an S-unit, a plus after any unit but S9, an empty text.
// `frequencyMHz` picks the scale.
std::optional<double> dbm(std::string_view reading, double frequencyMHz);

}  // namespace vantorel::SMeterReading
