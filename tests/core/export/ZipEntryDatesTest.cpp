// The dates a KMZ's entries carry: GDAL writes them zeroed, the writer stamps them.
#include "core/export/detail/ZipEntryDates.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::gdalfiles {
namespace {

// Multi-byte ZIP fields are little-endian, so the low byte goes first whatever the host's order:
// 0x5ac1 is stored as c1 5a. Bits above the sixteenth are masked off without notice, which lets
// callers pass sizes as they are while names stay short.
void put16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}
// Low half first, then the high half, so the signature 0x04034b50 comes out as 50 4b 03 04.
void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  put16(bytes, value & 0xffff);
  put16(bytes, value >> 16);
}
// The inverse of put16, used to read stamps back. It does not check bounds: `at + 1` must lie
// inside the bytes.
std::uint16_t at16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A stored (uncompressed) archive of `names`, each holding its own name, with zeroed
// dates as GDAL writes them, and a comment after the directory.
struct Archive {
  // Offsets into `bytes` point at the first signature byte of each record. Both lists follow the
  // order of the names, so index i is the same entry in either.
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> localHeaders, centralHeaders;
  std::size_t endRecord = 0;
};
Archive storedArchive(const std::vector<std::string>& names, const std::string& comment = "made by hand") {
  Archive archive;
  std::vector<std::uint8_t>& b = archive.bytes;
  for (const std::string& name : names) {
    archive.localHeaders.push_back(b.size());
    put32(b, 0x04034b50);
    // After the 4-byte signature and three 2-byte fields, the time sits at offset 10 and the date
    // at 12, where the stamping test looks.
    put16(b, 20), put16(b, 0), put16(b, 0), put16(b, 0), put16(b, 0);  // version, flags, stored, time, date
    // The CRC stays zero although the entry has contents, so these tests hold only while stamping
    // does not verify checksums. Compressed and plain size are equal because the entry is stored.
    put32(b, 0), put32(b, static_cast<std::uint32_t>(name.size())), put32(b, static_cast<std::uint32_t>(name.size()));
    put16(b, static_cast<std::uint32_t>(name.size())), put16(b, 0);
    b.insert(b.end(), name.begin(), name.end());
    // The second copy of the name is the entry's contents.
    b.insert(b.end(), name.begin(), name.end());
  }
  const std::size_t directory = b.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    archive.centralHeaders.push_back(b.size());
    put32(b, 0x02014b50);
    // The directory header has one more version field than the local one, which moves the time to
    // offset 12 and the date to 14.
    put16(b, 20), put16(b, 20), put16(b, 0), put16(b, 0), put16(b, 0), put16(b, 0);  // ..., time, date
    put32(b, 0), put32(b, static_cast<std::uint32_t>(names[i].size())),
        put32(b, static_cast<std::uint32_t>(names[i].size()));
    put16(b, static_cast<std::uint32_t>(names[i].size())), put16(b, 0), put16(b, 0), put16(b, 0), put16(b, 0);
    // The local header's offset lands at byte 42 of the directory header; a case below spoils
    // exactly that byte.
    put32(b, 0), put32(b, static_cast<std::uint32_t>(archive.localHeaders[i]));
    b.insert(b.end(), names[i].begin(), names[i].end());
  }
  archive.endRecord = b.size();
  put32(b, 0x06054b50);
  put16(b, 0), put16(b, 0), put16(b, static_cast<std::uint32_t>(names.size())),
      put16(b, static_cast<std::uint32_t>(names.size()));
  put32(b, static_cast<std::uint32_t>(archive.endRecord - directory)), put32(b, static_cast<std::uint32_t>(directory));
  put16(b, static_cast<std::uint32_t>(comment.size()));
  b.insert(b.end(), comment.begin(), comment.end());
  return archive;
}

TEST(ZipEntryDates, ALocalTimeIsItsDosDateAndTime) {
  std::tm local{};
  local.tm_year = 2025 - 1900;
  local.tm_mon = 5;  // June
  local.tm_mday = 1;
  local.tm_hour = 14;
  local.tm_min = 3;
  local.tm_sec = 7;
  const DosDateTime stamp = dosDateTime(local);
  // The year counts from 1980, so 2025 gives 45; tm_mon 5 becomes month 6. Seconds are kept in
  // twos, so 7 is stored as 3.
  EXPECT_EQ(stamp.date, (45 << 9) | (6 << 5) | 1);
  EXPECT_EQ(stamp.time, (14 << 11) | (3 << 5) | 3);
  local.tm_year = 1970 - 1900;  // before DOS dates begin
  EXPECT_EQ(dosDateTime(local).date >> 9, 0);
  local.tm_year = 2200 - 1900;
  // Seven bits hold the year, so 2200 is held at 127, which is 2107.
  EXPECT_EQ(dosDateTime(local).date >> 9, 127);
}

TEST(ZipEntryDates, EveryEntryIsStampedInBothHeaders) {
  Archive archive = storedArchive({"doc.kml", "0/0/0.png", "1/0/0.png"});
  // The two halves differ, so a stamp with date and time swapped would fail.
  const DosDateTime stamp{0x7063, 0x5ac1};
  ASSERT_TRUE(stampZipEntries(archive.bytes, stamp));
  for (const std::size_t header : archive.localHeaders) {
    EXPECT_EQ(at16(archive.bytes, header + 10), stamp.time);
    EXPECT_EQ(at16(archive.bytes, header + 12), stamp.date);
  }
  for (const std::size_t header : archive.centralHeaders) {
    EXPECT_EQ(at16(archive.bytes, header + 12), stamp.time);
    EXPECT_EQ(at16(archive.bytes, header + 14), stamp.date);
  }
}

// Bytes that are no archive, or one whose records do not lie where they say, are
// left as they are.
TEST(ZipEntryDates, WhatIsNoPlainArchiveIsLeftAlone) {
  const DosDateTime stamp{0x7063, 0x5ac1};
  const Archive good = storedArchive({"doc.kml", "a.png"});
  // Each case changes one byte in a fresh copy, so a refusal has a single cause.
  const auto spoiled = [&good](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = good.bytes;
    bytes[at] = value;
    return bytes;
  };
  const std::vector<std::vector<std::uint8_t>> cases{
      {},
      std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.begin() + 40),         // cut short
      std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.end() - 3),            // comment cut
      spoiled(good.endRecord + 16, 0xff),                                             // directory past the end
      spoiled(good.endRecord + 10, 3),                                                // more entries than there are
      spoiled(good.centralHeaders[1], 0x00),                                          // a directory entry spoiled
      spoiled(good.centralHeaders[1] + 42, static_cast<std::uint8_t>(good.localHeaders[1] + 1)),  // wrong local
      spoiled(good.localHeaders[0], 0x00),                                            // a local header spoiled
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::uint8_t> bytes = cases[i];
    EXPECT_FALSE(stampZipEntries(bytes, stamp)) << "case " << i;
    // Some cases are spoiled only at the second entry, so this also requires that everything is
    // checked before the first byte is written.
    EXPECT_EQ(bytes, cases[i]) << "case " << i;
  }
  std::vector<std::uint8_t> zip64 = good.bytes;
  // An offset of 0xffffffff is ZIP's sign that the real one is in a ZIP64 record.
  zip64[good.endRecord + 16] = zip64[good.endRecord + 17] = zip64[good.endRecord + 18] = zip64[good.endRecord + 19] =
      0xff;
  EXPECT_FALSE(stampZipEntries(zip64, stamp));
}

}  // namespace
}  // namespace vantorel::gdalfiles
