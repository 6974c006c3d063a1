/*
 * Stamps one modification time on all entries of a zip archive held in memory, editing the bytes
 * in place. The end record, searched for from the back, leads to the central directory, and each
 * central header leads to its local header. A first pass validates and collects the header
 * positions, and a second writes, so a refused archive stays untouched.
 */
#include "core/export/detail/ZipEntryDates.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace vantorel::gdalfiles {

namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t endOfDirectorySignature = 0x06054b50;
// The three sizes cover the fixed parts only; names, extra fields and comments follow them.
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endOfDirectorySize = 22;
constexpr std::size_t longestComment = 0xffff;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read16(bytes, at)) | static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16;
}
// Zip fields are little-endian, so the low byte goes first whatever the machine's own order.
void write16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xff);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The end-of-central-directory record: the last one whose comment reaches the end.
std::optional<std::size_t> endOfDirectory(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < endOfDirectorySize) {
    return std::nullopt;
  }
  // The comment's length is a 16-bit field, so the record cannot start further back than this.
  const std::size_t lowest = bytes.size() - std::min(bytes.size(), endOfDirectorySize + longestComment);
  // The condition decrements before the body runs, so the first place tried is size - 22, and
  // `lowest` itself is still tried without the unsigned index wrapping below zero.
  for (std::size_t at = bytes.size() - endOfDirectorySize + 1; at-- > lowest;) {
    // The length test rejects a signature that merely occurs inside the comment or other data.
    if (read32(bytes, at) == endOfDirectorySignature && at + endOfDirectorySize + read16(bytes, at + 20) == bytes.size()) {
      return at;
    }
  }
  return std::nullopt;
}

}  // namespace

DosDateTime dosDateTime(const std::tm& local) {
  const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  // For example, 2024-03-05 14:30:59 gives the date 44 << 9 | 3 << 5 | 5 = 22629 and the time 14
  // << 11 | 30 << 5 | 29 = 29661. A leap second (60) is held to 59, so it is stored as 29 too.
  const auto date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const auto time =
      static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | std::min(local.tm_sec, 59) / 2);
  return {time, date};
}

bool stampZipEntries(std::span<std::uint8_t> archive, DosDateTime stamp) {
  const std::span<const std::uint8_t> bytes = archive;
  const auto end = endOfDirectory(bytes);
  if (!end) {
    return false;
  }
  const std::size_t entryCount = read16(bytes, *end + 10);
  const std::size_t directorySize = read32(bytes, *end + 12);
  const std::size_t directoryOffset = read32(bytes, *end + 16);
  // 0xffff and 0xffffffff stand for values kept in a Zip64 record.
  if (entryCount == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff ||
      directoryOffset > *end || directorySize > *end - directoryOffset) {
    return false;
  }
  // Every place is found and checked first; the dates are written only then.
  std::vector<std::size_t> centralHeaders;
  std::vector<std::size_t> localHeaders;
  std::size_t at = directoryOffset;
  for (std::size_t entry = 0; entry < entryCount; ++entry) {
    // `at` never passes the directory's end, so the subtraction cannot wrap.
    if (directoryOffset + directorySize - at < centralHeaderSize || read32(bytes, at) != centralHeaderSignature) {
      return false;
    }
    const std::size_t local = read32(bytes, at + 42);
    // The order matters: only once `local` is known not to exceed the directory's offset is the
    // unsigned difference meaningful.
    if (local > directoryOffset || directoryOffset - local < localHeaderSize ||
        read32(bytes, local) != localHeaderSignature) {
      return false;
    }
    centralHeaders.push_back(at);
    localHeaders.push_back(local);
    // Lengths of the name, the extra field and the comment, which separate this header from the
    // next.
    const std::size_t variable =
        static_cast<std::size_t>(read16(bytes, at + 28)) + read16(bytes, at + 30) + read16(bytes, at + 32);
    if (directoryOffset + directorySize - at - centralHeaderSize < variable) {
      return false;
    }
    at += centralHeaderSize + variable;
  }
  for (const std::size_t header : centralHeaders) {
    // The central header has one more two-byte field ahead of the time than the local header,
    // hence 12 and 14 here but 10 and 12 below.
    write16(archive, header + 12, stamp.time);
    write16(archive, header + 14, stamp.date);
  }
  for (const std::size_t header : localHeaders) {
    write16(archive, header + 10, stamp.time);
    write16(archive, header + 12, stamp.date);
  }
  return true;
}

}  // namespace vantorel::gdalfiles
