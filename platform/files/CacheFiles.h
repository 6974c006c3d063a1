#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/memory/PageBuffer.h"

namespace vantorel::files {

// The per-user caches folder: $XDG_CACHE_HOME when it is set to an absolute path,
// else $HOME/.cache when HOME is an absolute path, else none.
std::optional<std::filesystem::path> userCacheDirectory();

// The temporary folder ($TMPDIR when it names a folder, else /tmp).
std::filesystem::path temporaryDirectory();

// Creates `directory` with all missing parents. An existing folder is no error.
// Returns false when the folder could not be created.
bool createDirectories(const std::filesystem::path& directory) noexcept;

// Whether anything exists at `path` (false also when it cannot be examined).
bool fileExists(const std::filesystem::path& path) noexcept;

// The whole content of the file at `path`. Throws std::filesystem::filesystem_error
// (carrying the system's error code and the path) when it cannot be opened or read.
memory::PageBuffer readWholeFile(const std::filesystem::path& path);

// Replaces the file at `path` with `content` so that the file is always either its
// old self or entirely the new content: the bytes go to a temporary file in the same
// folder, are flushed to the disk and then renamed over `path`. A crash, a full disk
// or a size limit mid-write leaves no partial file under `path`, and the temporary
// file is removed on failure. Throws std::filesystem::filesystem_error on failure.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> content);

}  // namespace vantorel::files
