#include "core/batch/BatchFolder.h"

#include <cerrno>
#include <system_error>

#include "platform/digest/Sha256.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Files.h"

namespace vantorel::BatchFolder {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t readableNameCharacters = 40;
constexpr std::size_t digestDigits = 12;

// The file's text, or none when nothing is there.
std::optional<std::string> readIfPresent(const fs::path& file, std::size_t maximumBytes) {
  try {
    return readSiteFile(file, maximumBytes);
  } catch (const fs::filesystem_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return std::nullopt;
    throw;
  }
}

}  // namespace

std::string siteFolderName(std::string_view siteName) {
  std::string readable;
  for (const char c : siteName) {
    if (readable.size() == readableNameCharacters) break;
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    readable += kept ? c : '-';
  }
  if (!readable.empty() && readable.front() == '.') readable.front() = '-';
  return readable + "-" + digest::sha256Hex(siteName).substr(0, digestDigits);
}

fs::path manifestPath(const fs::path& batch) { return batch / std::string(manifestFileName); }

fs::path sitesFolder(const fs::path& batch) { return batch / std::string(sitesFolderName); }

std::vector<fs::path> filesRead(const fs::path& batch) {
  std::vector<fs::path> files = {manifestPath(batch)};
  std::error_code error;
  for (fs::directory_iterator entry(sitesFolder(batch), error), end; !error && entry != end; entry.increment(error)) {
    for (const std::string_view name : {recordFileName, resultFileName, signalMapFileName}) {
      files.push_back(entry->path() / std::string(name));
    }
  }
  return files;
}

std::string readSiteFile(const fs::path& file, std::size_t maximumBytes) {
  const memory::PageBuffer bytes = files::readFileUpTo(file, maximumBytes);
  if (bytes.size() > maximumBytes) {
    throw fs::filesystem_error("file too large", file, std::error_code(EFBIG, std::generic_category()));
  }
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<SiteRecord> readRecord(const fs::path& siteFolder) {
  const std::optional<std::string> text = readIfPresent(siteFolder / std::string(recordFileName), maximumRecordBytes);
  if (!text) return std::nullopt;
  return SiteRecords::read(*text);
}

std::optional<BatchManifest> readManifest(const fs::path& batch) {
  const std::optional<std::string> text = readIfPresent(manifestPath(batch), maximumManifestBytes);
  if (!text) return std::nullopt;
  return BatchManifest::read(*text);
}

void writeManifest(const fs::path& batch, const BatchManifest& manifest) {
  const std::string text = manifest.write();
  // Every process of a batch writes the same list: once there, it is left alone, so
  // a reader on another machine never has it replaced under it.
  try {
    if (readIfPresent(manifestPath(batch), maximumManifestBytes) == text) return;
  } catch (const fs::filesystem_error&) {
    // Unreadable: written anew below, which says why if it fails too.
  }
  files::AtomicFile(manifestPath(batch)).commit(text);
}

}  // namespace vantorel::BatchFolder
