#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/support/RawValueEnum.h"

namespace vantorel {

// The radio bands offered in the preset picker. The raw value is the picker's label
// and the preset's identity. A preset is not part of a calculation's parameters: the
// application state copies its default frequency into the frequency field.
enum class BandPreset {
  vhf2m,
  uhf70cm,
  vhfMarine,
  gmrs,
  customBand,
};

template <>
struct EnumCases<BandPreset> {
  static constexpr std::array all{BandPreset::vhf2m, BandPreset::uhf70cm, BandPreset::vhfMarine, BandPreset::gmrs,
                                  BandPreset::customBand};
};

std::string_view rawValue(BandPreset preset);
inline std::string_view id(BandPreset preset) { return rawValue(preset); }
// MHz; none for customBand.
std::optional<double> defaultFrequencyMHz(BandPreset preset);
// Only gmrs carries a note.
std::optional<std::string_view> note(BandPreset preset);

}  // namespace vantorel
