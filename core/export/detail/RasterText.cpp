/*
 * Turns numbers, text and colours into the strings that the raster files' metadata and HTML
 * legends are made of.
 */
#include "core/export/detail/RasterText.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "core/raster/SignalColorRamp.h"

namespace vantorel::rastertext {

std::string exactNumber(double value) {
  // The longest shortest-form double has 24 characters, as in -2.2250738585072014e-308, so 32
  // always suffice and the error code needs no check.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string hexColor(const ColorRGBA& color) {
  const Rgba8 rgba = toRgba8(color);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "#";
  // The alpha is left out; a component of 200 (0xc8) gives "c8", high nibble first.
  for (std::uint8_t component : {rgba.r, rgba.g, rgba.b}) {
    text += digits[component >> 4];
    text += digits[component & 0xf];
  }
  return text;
}

}  // namespace vantorel::rastertext
