#include "tests/platform/support/TileData.h"

#include <stdexcept>

#include <libdeflate.h>

namespace vantorel::testing {

std::vector<std::uint8_t> makeHgtBytes(int side, const std::function<std::int16_t(int row, int column)>& height) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 2);
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const auto value = static_cast<std::uint16_t>(height(row, column));
      bytes.push_back(static_cast<std::uint8_t>(value >> 8));
      bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
  }
  return bytes;
}

std::vector<std::uint8_t> makeUniformHgtBytes(int side, std::int16_t height) {
  return makeHgtBytes(side, [height](int, int) { return height; });
}

namespace {

template <class Compress, class Bound>
std::vector<std::uint8_t> compressWith(const std::vector<std::uint8_t>& payload, int level, Compress compress,
                                       Bound bound) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (compressor == nullptr) {
    throw std::runtime_error("cannot allocate a libdeflate compressor");
  }
  std::vector<std::uint8_t> output(bound(compressor, payload.size()));
  const std::size_t size = compress(compressor, payload.data(), payload.size(), output.data(), output.size());
  libdeflate_free_compressor(compressor);
  if (size == 0) {
    throw std::runtime_error("libdeflate could not compress the payload");
  }
  output.resize(size);
  return output;
}

}  // namespace

std::vector<std::uint8_t> gzipCompress(const std::vector<std::uint8_t>& payload, int level) {
  return compressWith(payload, level, libdeflate_gzip_compress, libdeflate_gzip_compress_bound);
}

std::vector<std::uint8_t> deflateCompress(const std::vector<std::uint8_t>& payload, int level) {
  return compressWith(payload, level, libdeflate_deflate_compress, libdeflate_deflate_compress_bound);
}

std::uint32_t crc32(const std::vector<std::uint8_t>& payload) {
  return libdeflate_crc32(0, payload.data(), payload.size());
}

std::string asString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace vantorel::testing
