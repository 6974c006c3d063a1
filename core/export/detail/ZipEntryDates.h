#pragma once

#include <cstdint>
#include <ctime>
#include <span>

// Zip archives keep each entry's modification time as an MS-DOS date and time (local
// time, two-second steps, years 1980 to 2107). GDAL writes every entry of a KMZ with
// a zeroed date (day 0, which is no date), so the archive is stamped afterwards.
namespace vantorel::gdalfiles {

struct DosDateTime {
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day

  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// `local` (a broken-down local time) as a DOS date and time; years outside 1980 to
// 2107 are clamped to that range.
DosDateTime dosDateTime(const std::tm& local);

// Sets the modification date and time of every entry of `archive`, in its local
// header and in the central directory, to `stamp`. The archive is read through its
// end-of-central-directory record; every offset is checked against the bytes. False,
// with nothing changed, for bytes that are no plain (not Zip64) archive whose
// directory and headers lie where they say.
bool stampZipEntries(std::span<std::uint8_t> archive, DosDateTime stamp);

}  // namespace vantorel::gdalfiles
