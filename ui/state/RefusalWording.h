#pragma once

#include <string>

#include "core/engine/ModelSettings.h"
#include "core/engine/SiteParameters.h"
#include "core/run/RunRefusals.h"
#include "core/units/UnitSystem.h"

// A run's refusal as the window says it: in the unit system its fields show. The
// shared refusals (RunRefusals, the Longley-Rice model's) give their length bounds in
// metres and kilometres, as the command line's options take them; beside a field in
// feet the window gives the same bounds in feet and miles.
namespace vantorel::RefusalWording {

// The message of `refusal` (made by RunRefusals::check of `parameters` and
// `modelSettings`) for a window showing `unitSystem`.
std::string inUnits(const RunRefusal& refusal, UnitSystem unitSystem, const SiteParameters& parameters,
                    const ModelSettings& modelSettings);

}  // namespace vantorel::RefusalWording
