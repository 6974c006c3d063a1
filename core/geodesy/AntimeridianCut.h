#pragma once

// A ring in longitude and latitude, as GeoJSON and KML draw it (straight edges in the
// plane of the two), cut where it crosses the antimeridian. An edge from 179.9° to
// −179.9° means the short way over ±180°, but a file's reader takes it as the long
// way round the globe; RFC 7946 (§3.1.9) asks for such a geometry to be cut in two
// parts, neither of which crosses the line.
//
// Thread safety: a pure function.

#include <vector>

#include "core/geodesy/GeoCoordinate.h"

namespace vantorel::AntimeridianCut {

// The parts of the closed ring `ring` (first point repeated last, longitudes from
// −180 to 180): the ring itself, unchanged, when no edge crosses the antimeridian;
// else the part on each side of it, each a closed ring of the same orientation with
// its points on the cut at exactly 180 or −180 and every longitude within −180 to
// 180. Each edge is read as the shorter way between its ends (a wedge is far smaller
// than half the globe); a part without area, one that only touches the line, is left
// out. Pure.
std::vector<std::vector<GeoCoordinate>> cutRing(const std::vector<GeoCoordinate>& ring);

}  // namespace vantorel::AntimeridianCut
