#include "core/elevation/TileFileForms.h"

#include <algorithm>
#include <memory>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>

#include "core/elevation/ElevationError.h"
#include "core/elevation/ElevationTile.h"
#include "core/elevation/GzipDecoder.h"
#include "core/gdal/GdalModule.h"
#include "platform/files/Files.h"

namespace vantorel::TileFileForms {

namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool isRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::status(path, error).type() == fs::file_type::regular;
}

constexpr std::uint64_t largestTileBytes = ElevationTile::oneArcSecondFileBytes;

std::string sizeProblem(std::uint64_t bytes, const std::string& what) {
  return what + " holds " + std::to_string(bytes) + " bytes, which is no SRTM tile (" +
         std::to_string(ElevationTile::threeArcSecondFileBytes) + " or " +
         std::to_string(ElevationTile::oneArcSecondFileBytes) + " bytes)";
}

// The file opened and checked before a byte is read: a regular file of at most
// `maximumBytes`.
std::unique_ptr<files::ReadOnlyFile> openChecked(const fs::path& path, std::uint64_t maximumBytes) {
  try {
    auto file = std::make_unique<files::ReadOnlyFile>(path);
    if (file->type() != fs::file_type::regular) {
      throw UnusableTileFile("it is not a regular file");
    }
    if (file->size() > maximumBytes) {
      throw UnusableTileFile("it holds " + std::to_string(file->size()) + " bytes, more than any tile takes (" +
                             std::to_string(maximumBytes) + ")");
    }
    return file;
  } catch (const fs::filesystem_error& error) {
    throw UnusableTileFile("it could not be opened (" + error.code().message() + ")");
  }
}

memory::PageBuffer readPlain(const fs::path& path) {
  const auto file = openChecked(path, largestTileBytes);
  if (!ElevationTile::isSRTMFileSize(file->size())) {
    throw UnusableTileFile(file->size() == 0 ? "it is empty" : sizeProblem(file->size(), "it"));
  }
  memory::PageBuffer bytes(static_cast<std::size_t>(file->size()), memory::PageBuffer::Pages::huge);
  try {
    file->readExactly({bytes.data(), bytes.size()});
  } catch (const fs::filesystem_error& error) {
    throw UnusableTileFile("it could not be read (" + error.code().message() + ")");
  }
  return bytes;
}

memory::PageBuffer readGzip(const fs::path& path, std::uint64_t maximumCompressedBytes) {
  const auto file = openChecked(path, maximumCompressedBytes);
  std::vector<std::uint8_t> compressed(static_cast<std::size_t>(file->size()));
  try {
    file->readExactly(compressed);
  } catch (const fs::filesystem_error& error) {
    throw UnusableTileFile("it could not be read (" + error.code().message() + ")");
  }
  memory::PageBuffer bytes;
  try {
    bytes = GzipDecoder::decompress(compressed, static_cast<std::int64_t>(largestTileBytes));
  } catch (const ElevationError& error) {
    throw UnusableTileFile("it is no gzip file of a tile (" + std::string(error.what()) + ")");
  }
  if (!ElevationTile::isSRTMFileSize(bytes.size())) {
    throw UnusableTileFile(sizeProblem(bytes.size(), "what it unpacks to"));
  }
  return bytes;
}

// The GDAL module reads the archive: it reads an entry's size from the archive's
// directory before any byte is inflated.
memory::PageBuffer readZip(const fs::path& path, const SRTMCell& cell, std::uint64_t maximumCompressedBytes) {
  openChecked(path, maximumCompressedBytes);
  const GdalModule* module = nullptr;
  try {
    module = &gdalModule();
  } catch (const GdalModuleError& error) {
    throw UnusableTileFile("it could not be unzipped (" + std::string(error.what()) + ")");
  }
  const GdalModule& gdal = *module;
  const std::optional<std::vector<std::string>> listed = gdal.zipEntries(path);
  if (!listed) {
    throw UnusableTileFile("it is no zip archive, or an empty one");
  }
  std::string entry;
  const std::string wanted = lowerCase(cell.fileName());
  for (const std::string& candidate : *listed) {
    const std::string base = lowerCase(fs::path(candidate).filename().string());
    if (base == wanted) {
      entry = candidate;
      break;
    }
  }
  if (entry.empty()) {
    throw UnusableTileFile("it holds no " + cell.fileName());
  }
  const std::optional<std::uint64_t> size = gdal.zipEntrySize(path, entry);
  if (!size) {
    throw UnusableTileFile("its " + entry + " could not be read");
  }
  if (!ElevationTile::isSRTMFileSize(*size)) {
    throw UnusableTileFile(sizeProblem(*size, "its " + entry));
  }
  memory::PageBuffer bytes(static_cast<std::size_t>(*size), memory::PageBuffer::Pages::huge);
  const std::optional<std::size_t> got = gdal.readZipEntry(path, entry, {bytes.data(), bytes.size()});
  if (!got) {
    throw UnusableTileFile("its " + entry + " could not be read");
  }
  if (*got != bytes.size()) {
    throw UnusableTileFile("its " + entry + " could not be read whole");
  }
  return bytes;
}

}  // namespace

std::vector<Candidate> presentIn(const fs::path& folder, const SRTMCell& cell) {
  const std::string upper = cell.fileName();
  const std::string lower = lowerCase(upper);
  const std::pair<std::string, Form> names[] = {
      {lower, Form::plain},          {upper + ".gz", Form::gzip}, {lower + ".gz", Form::gzip},
      {upper + ".zip", Form::zip},   {lower + ".zip", Form::zip},
  };
  std::vector<Candidate> present;
  for (const auto& [name, form] : names) {
    const fs::path path = folder / name;
    if (isRegularFile(path)) {
      present.push_back({path, form});
    }
  }
  return present;
}

memory::PageBuffer read(const Candidate& candidate, const SRTMCell& cell, std::uint64_t maximumCompressedBytes) {
  switch (candidate.form) {
    case Form::plain:
      return readPlain(candidate.path);
    case Form::gzip:
      return readGzip(candidate.path, maximumCompressedBytes);
    case Form::zip:
      return readZip(candidate.path, cell, maximumCompressedBytes);
  }
  throw UnusableTileFile("it is of no known form");
}

}  // namespace vantorel::TileFileForms
