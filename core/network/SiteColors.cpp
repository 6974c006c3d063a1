#include "core/network/SiteColors.h"

#include <array>
#include <cmath>

namespace vantorel::SiteColors {

namespace {

// Half opaque, as the bands are drawn, so the base map shows through.
constexpr double opacity = 0.55;

constexpr std::array<std::array<double, 3>, 10> palette{{
    {0.122, 0.467, 0.706},  // blue
    {0.839, 0.153, 0.157},  // red
    {0.173, 0.627, 0.173},  // green
    {1.000, 0.498, 0.055},  // orange
    {0.580, 0.404, 0.741},  // purple
    {0.090, 0.745, 0.812},  // cyan
    {0.890, 0.467, 0.761},  // pink
    {0.549, 0.337, 0.294},  // brown
    {0.737, 0.741, 0.133},  // olive
    {0.498, 0.498, 0.498},  // grey
}};

// HSV to RGB, hue in turns (0 up to 1).
ColorRGBA fromHsv(double hue, double saturation, double value) {
  const double sector = hue * 6.0;
  const double whole = std::floor(sector);
  const double f = sector - whole;
  const double p = value * (1.0 - saturation);
  const double q = value * (1.0 - saturation * f);
  const double t = value * (1.0 - saturation * (1.0 - f));
  switch (static_cast<int>(whole) % 6) {
    case 0: return {value, t, p, opacity};
    case 1: return {q, value, p, opacity};
    case 2: return {p, value, t, opacity};
    case 3: return {p, q, value, opacity};
    case 4: return {t, p, value, opacity};
    default: return {value, p, q, opacity};
  }
}

}  // namespace

ColorRGBA colorOf(std::size_t index) {
  if (index < palette.size()) {
    const auto& [r, g, b] = palette[index];
    return {r, g, b, opacity};
  }
  // The golden angle as a fraction of a turn: successive hues never come back near
  // one another.
  constexpr double goldenTurn = 0.3819660112501051;
  const std::size_t step = index - palette.size();
  const double hue = std::fmod(0.07 + static_cast<double>(step) * goldenTurn, 1.0);
  static constexpr std::array<std::array<double, 2>, 3> shades{{{0.75, 0.90}, {0.55, 0.75}, {0.90, 0.65}}};
  const auto& [saturation, value] = shades[step % shades.size()];
  return fromHsv(hue, saturation, value);
}

}  // namespace vantorel::SiteColors
