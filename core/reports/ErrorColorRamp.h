#pragma once

#include <array>

#include "core/engine/CoverageBand.h"

// The colours of a report's error (predicted − measured, dB): a diverging ramp,
// white at 0 dB, through light to deep blue where the prediction is too weak and
// through light to deep red where it is too strong, the deepest colours at ±20 dB and
// beyond (the size of a terrain model's miss before tuning). The stops are
// ColorBrewer's RdBu, which reads alike to the common kinds of colour blindness. The
// map, its legend and the KML of a comparison all colour by it.
namespace vantorel::ErrorColorRamp {

struct Stop {
  double errorDb;
  ColorRGBA color;
};

inline constexpr double deepestErrorDb = 20.0;

inline constexpr std::array<Stop, 5> stops = {{
    {-20.0, {0x21 / 255.0, 0x66 / 255.0, 0xac / 255.0, 1.0}},
    {-10.0, {0x92 / 255.0, 0xc5 / 255.0, 0xde / 255.0, 1.0}},
    {0.0, {0xf7 / 255.0, 0xf7 / 255.0, 0xf7 / 255.0, 1.0}},
    {10.0, {0xf4 / 255.0, 0xa5 / 255.0, 0x82 / 255.0, 1.0}},
    {20.0, {0xb2 / 255.0, 0x18 / 255.0, 0x2b / 255.0, 1.0}},
}};

// Linear between the two stops around `errorDb`, the end colours beyond them; NaN
// gives the middle (white).
ColorRGBA colorAt(double errorDb);

}  // namespace vantorel::ErrorColorRamp
