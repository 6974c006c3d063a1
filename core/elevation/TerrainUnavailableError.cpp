#include "core/elevation/TerrainUnavailableError.h"

#include <utility>

#include "core/support/Precondition.h"

namespace vantorel {

namespace {

// "A", "A and B", "A, B and C".
std::string enumerated(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += i + 1 == items.size() ? " and " : ", ";
    }
    text += items[i];
  }
  return text;
}

std::string describe(const std::string& cause, const std::vector<SRTMCell>& cells,
                     const std::filesystem::path& cacheDirectory, const std::vector<UnusableCacheFile>& unusedFiles) {
  std::string keys;
  std::vector<std::string> fileNames;
  for (const SRTMCell& cell : cells) {
    keys += (keys.empty() ? "" : ", ") + cell.key();
    fileNames.push_back(cell.fileName());
  }
  std::string unused;
  for (const UnusableCacheFile& file : unusedFiles) {
    unused += "; the " + file.path.filename().string() + " there was not used: " + file.problem;
    unused += file.movedTo ? "; it was set aside as " + file.movedTo->filename().string()
                           : "; it could not be set aside";
  }
  return cause + (cells.size() == 1 ? "; tile " : "; tiles ") + keys + " (put " + enumerated(fileNames) + " into " +
         cacheDirectory.string() + " to work offline" + unused + ")";
}

}  // namespace

TerrainUnavailableError::TerrainUnavailableError(std::string causeDescription, std::vector<SRTMCell> cells,
                                                 std::filesystem::path cacheDirectory,
                                                 std::vector<UnusableCacheFile> unusedFiles)
    : std::runtime_error(describe(causeDescription, cells, cacheDirectory, unusedFiles)),
      causeDescription_(std::move(causeDescription)),
      cells_(std::move(cells)),
      cacheDirectory_(std::move(cacheDirectory)),
      unusedFiles_(std::move(unusedFiles)) {
  VANTOREL_PRECONDITION(!cells_.empty(), "unavailable terrain names at least one tile");
}

}  // namespace vantorel
