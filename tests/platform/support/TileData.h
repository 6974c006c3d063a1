#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantorel::testing {

// The .hgt bytes of a side × side grid: big-endian signed 16-bit samples, north row
// first; sample (row, column) = height(row, column).
std::vector<std::uint8_t> makeHgtBytes(int side, const std::function<std::int16_t(int row, int column)>& height);
// Every sample the same height.
std::vector<std::uint8_t> makeUniformHgtBytes(int side, std::int16_t height);

// A gzip file of `payload`, made with libdeflate.
std::vector<std::uint8_t> gzipCompress(const std::vector<std::uint8_t>& payload, int level = 6);
// A raw DEFLATE stream of `payload`.
std::vector<std::uint8_t> deflateCompress(const std::vector<std::uint8_t>& payload, int level = 6);
std::uint32_t crc32(const std::vector<std::uint8_t>& payload);

std::string asString(const std::vector<std::uint8_t>& bytes);

}  // namespace vantorel::testing
