#pragma once

#include <cstddef>

#include "core/engine/CoverageBand.h"

// The colour of each site of a network wherever it is drawn as the best server: on
// the window's map, in its legend and in the KMZ file.
namespace vantorel::SiteColors {

// The colour of the site at 0-based `index`, half opaque. The first ten are a
// qualitative palette whose neighbours stand well apart; after them the hue steps
// on by the golden angle, with saturation and value taking turns, so no two sites
// near each other in the list share a colour.
ColorRGBA colorOf(std::size_t index);

}  // namespace vantorel::SiteColors
