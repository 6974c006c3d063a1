#include "core/engine/BandPreset.h"

namespace vantorel {

std::string_view rawValue(BandPreset preset) {
  switch (preset) {
    case BandPreset::vhf2m:
      return "VHF (2 m, ~146 MHz)";
    case BandPreset::uhf70cm:
      return "UHF (70 cm, ~446 MHz)";
    case BandPreset::vhfMarine:
      return "VHF Marine (~156 MHz)";
    case BandPreset::gmrs:
      return "GMRS (462-467 MHz)";
    case BandPreset::customBand:
      return "Custom";
  }
  return {};
}

std::optional<double> defaultFrequencyMHz(BandPreset preset) {
  switch (preset) {
    case BandPreset::vhf2m:
      return 146.52;
    case BandPreset::uhf70cm:
      return 446.0;
    case BandPreset::vhfMarine:
      return 156.8;
    case BandPreset::gmrs:
      return 462.675;
    case BandPreset::customBand:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string_view> note(BandPreset preset) {
  if (preset == BandPreset::gmrs) {
    return "GMRS repeaters transmit (output) on 462.550-462.725 MHz and receive (input) on 467.550-467.725 MHz, "
           "across 8 repeater-capable channels. This defaults to the repeater's output frequency, which is what a "
           "listener actually hears \u2014 edit the frequency field for a specific channel.";
  }
  return std::nullopt;
}

}  // namespace vantorel
