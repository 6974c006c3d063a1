#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/engine/CoverageResult.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/StationSurroundings.h"
#include "core/link/LinkDirection.h"
#include "core/network/NetworkInputs.h"
#include "core/network/NetworkMap.h"

namespace vantorel {

// What the run behind a network's sites was, beside the sites' own inputs.
struct NetworkRunSettings {
  ModelSettings modelSettings;
  std::int64_t bearingCount = 0;
  std::int64_t samplesPerBearing = 0;
  // The direction of the link every site, and so the map, was scored in.
  LinkDirection direction = LinkDirection::talkOut;
  // Where the receiving station's clutter came from, when it was applied (a model in
  // dBm with land cover); the JSON says so under "clutter".
  std::optional<StationSurroundingsNote> clutter = {};
};

// A finished network, as its files and the window's map are made from: each site's
// inputs, the composed map, each site's own result (its reaches, for the wedges)
// and what the run was; the sites, the map's sites and the results in one order.
struct NetworkResult {
  std::vector<SiteRunInputs> sites;
  std::optional<NetworkMap> map;        // none when the run was not asked for one
  std::vector<CoverageResult> results;  // empty when the run did not keep them
  NetworkRunSettings settings;
};

}  // namespace vantorel
