#include "core/elevation/GzipDecoder.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "core/elevation/ElevationError.h"
#include "platform/inflate/RawInflate.h"

namespace vantorel::GzipDecoder {

namespace {

constexpr std::size_t headerSize = 10;
constexpr std::size_t trailerSize = 8;
constexpr std::uint8_t flagHeaderCRC = 0x02;
constexpr std::uint8_t flagExtra = 0x04;
constexpr std::uint8_t flagName = 0x08;
constexpr std::uint8_t flagComment = 0x10;

// Skips a zero-terminated field starting at `position`. A field without its zero
// byte runs one past the end, which the header check below then rejects.
std::size_t skipZeroTerminated(std::span<const std::uint8_t> data, std::size_t position) {
  if (position >= data.size()) {
    return position + 1;
  }
  const auto zero = std::find(data.begin() + static_cast<std::ptrdiff_t>(position), data.end(), std::uint8_t{0});
  if (zero == data.end()) {
    return data.size() + 1;
  }
  return static_cast<std::size_t>(zero - data.begin()) + 1;
}

}  // namespace

memory::PageBuffer decompress(std::span<const std::uint8_t> data, std::int64_t sizeHint) {
  const std::size_t count = data.size();
  // A header, at least one byte of compressed data and the trailer.
  if (count < headerSize + 1 + trailerSize) {
    throw ElevationError::decompressionFailed();
  }
  if (data[0] != 0x1F || data[1] != 0x8B || data[2] != 8) {
    throw ElevationError::decompressionFailed();
  }
  const std::uint8_t flags = data[3];
  std::size_t position = headerSize;
  if (flags & flagExtra) {
    const std::size_t extraLength = std::size_t{data[10]} | (std::size_t{data[11]} << 8);
    position = 12 + extraLength;
  }
  if (flags & flagName) {
    position = skipZeroTerminated(data, position);
  }
  if (flags & flagComment) {
    position = skipZeroTerminated(data, position);
  }
  if (flags & flagHeaderCRC) {
    position += 2;
  }
  if (position >= count - trailerSize) {
    throw ElevationError::decompressionFailed();
  }

  const std::uint8_t* trailer = data.data() + count - trailerSize;
  const std::uint32_t isize = std::uint32_t{trailer[4]} | (std::uint32_t{trailer[5]} << 8) |
                              (std::uint32_t{trailer[6]} << 16) | (std::uint32_t{trailer[7]} << 24);
  const std::uint8_t* body = data.data() + position;
  const std::size_t bodySize = count - trailerSize - position;

  const std::uint64_t capacity = std::max<std::uint64_t>(isize, sizeHint > 0 ? static_cast<std::uint64_t>(sizeHint) : 0);
  for (const std::uint64_t multiplier : {1, 2, 4, 8}) {
    if (capacity > std::numeric_limits<std::size_t>::max() / multiplier) {
      break;
    }
    const std::size_t bufferSize = static_cast<std::size_t>(capacity * multiplier);
    if (bufferSize == 0) {
      continue;
    }
    // Pages the decoder never writes cost no memory, so a trailer claiming
    // gigabytes costs address space only.
    memory::PageBuffer buffer;
    try {
      buffer = memory::PageBuffer(bufferSize);
    } catch (const std::bad_alloc&) {
      break;
    }
    const inflate::RawInflateResult result = inflate::inflateRaw(body, bodySize, buffer.data(), bufferSize);
    if (result.status == inflate::RawInflateStatus::ok) {
      if (result.bytesWritten == 0) {
        break;
      }
      buffer.truncate(result.bytesWritten);
      return buffer;
    }
    if (result.status == inflate::RawInflateStatus::badData) {
      // A larger buffer cannot make invalid data valid.
      break;
    }
  }
  throw ElevationError::decompressionFailed();
}

}  // namespace vantorel::GzipDecoder
