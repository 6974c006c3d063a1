#pragma once

// A KMZ's bytes with every entry given the same date: each archive carries the time
// it was written in its entries, and two written apart must match in all the rest.

#include <cstdint>
#include <string>
#include <vector>

#include "core/export/detail/ZipEntryDates.h"

namespace vantorel::testing {

// The archive with every entry dated 1980-01-01 00:00; the bytes as they are when
// they are no archive (the comparison then shows it).
inline std::string undatedArchive(const std::string& bytes) {
  std::vector<std::uint8_t> archive(bytes.begin(), bytes.end());
  if (!gdalfiles::stampZipEntries(archive, gdalfiles::DosDateTime{0, (1 << 5) | 1})) return bytes;
  return std::string(archive.begin(), archive.end());
}

}  // namespace vantorel::testing
