#include "ui/state/RefusalWording.h"

#include "core/engine/itm/LongleyRice.h"
#include "core/units/NumberText.h"

namespace vantorel::RefusalWording {

namespace {

// A bound in feet or miles to a tenth: 10000 m is 32808.4 ft.
std::string feet(double meters) {
  return NumberText::trimmed(heightFromMeters(UnitSystem::imperial, meters), 1, 0) + " ft";
}
std::string miles(double kilometers) {
  return NumberText::trimmed(distanceFromKilometers(UnitSystem::imperial, kilometers), 1, 0) + " mi";
}

}  // namespace

std::string inUnits(const RunRefusal& refusal, UnitSystem unitSystem, const SiteParameters& parameters,
                    const ModelSettings& modelSettings) {
  if (unitSystem == UnitSystem::metric) {
    return refusal.message;
  }
  using namespace RunRefusals;
  if (refusal.message == outOfRangeNumbersMessage) {
    return "Power must be at most 10 MW, frequency from 1 MHz to 100 GHz, and analysis range at most " +
           miles(maximumAnalysisRangeKm) + ".";
  }
  if (refusal.message == outOfRangeHeightsMessage) {
    return "Antenna height must be at most " + feet(maximumAntennaHeightMeters) + ", and receiver height from " +
           NumberText::trimmed(heightFromMeters(UnitSystem::imperial, minimumReceiverHeightMeters), 1, 0) + " to " +
           feet(maximumReceiverHeightMeters) + ".";
  }
  // The Longley-Rice model's range of the two heights, when the refusal is that one.
  if (parameters.propagationModel == PropagationModelType::longleyRice &&
      (refusal.input == RunInput::antennaHeight || refusal.input == RunInput::receiverHeight)) {
    const auto modelRefusal = LongleyRice::firstRefusal(modelSettings.longleyRice, parameters.frequencyMHz,
                                                        parameters.antennaHeightAboveGroundMeters,
                                                        parameters.receiverHeightAboveGroundMeters);
    if (modelRefusal && modelRefusal->what() == refusal.message) {
      const char* height = refusal.input == RunInput::antennaHeight ? "Antenna height" : "Receiver height";
      return std::string(height) + " must be from " +
             NumberText::trimmed(heightFromMeters(UnitSystem::imperial, LongleyRice::minimumTerminalHeightMeters), 1,
                                 0) +
             " to " + feet(LongleyRice::maximumTerminalHeightMeters) + " above ground for the Longley-Rice model.";
    }
  }
  return refusal.message;
}

}  // namespace vantorel::RefusalWording
