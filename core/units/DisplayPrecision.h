#pragma once

// How many decimals the window shows of a number, in its fields and in the results
// summary: the one home of both, so that what a summary says is what the field showed.
namespace vantorel::DisplayPrecision {

// Numbers shown in the unit they were typed in (power, gains, frequency, angles,
// percentages): up to six decimals, so every figure a user types comes back as typed:
// a frequency to 1 Hz, GMRS's 462.5625 MHz in full.
inline constexpr int typedDecimals = 6;

// Heights and distances, converted to the unit system shown: up to two decimals
// (0.01 ft is 3 mm, 0.01 mi is 16 m) instead of the long fractions a conversion leaves
// (1.5 m is 4.92126 ft, 30 km is 18.641136 mi).
inline constexpr int lengthDecimals = 2;

// The fewest decimals the summary prints of a figure, so "100.0 ft" stays a
// measurement rather than a count.
inline constexpr int summaryFewestDecimals = 1;

}  // namespace vantorel::DisplayPrecision
