#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

// Whether `path` names a named pipe, a socket or a device (links followed): what a
// reader may wait on for good, at the opening or at a read, or never reach the end
// of. False for a regular file or a folder, and when nothing is there.
bool isPipeOrDevice(const std::filesystem::path& path) noexcept;

// The whole content of the file at `path`: the one way the program reads a file
// whole (tiles, the relief, profiles). Throws std::filesystem::filesystem_error
// (carrying the system's error code and the path) when it cannot be opened or read;
// a folder fails with EISDIR.
memory::PageBuffer readWholeFile(const std::filesystem::path& path);

// As readWholeFile, but reads no more than `maximumBytes` + 1 bytes: a result longer
// than `maximumBytes` says the file is larger, without the rest of it (a named pipe
// or a device may never end) being read or held.
memory::PageBuffer readFileUpTo(const std::filesystem::path& path, std::size_t maximumBytes);

// A file opened for reading that the caller examines before it reads a byte: the
// opening never blocks on what lies under the name (a named pipe opens at once, a
// device is told by its type), so a reader that accepts only regular files of a
// known size can refuse anything else without waiting or reading. Symbolic links
// are followed.
//
// Thread safety: one owner.
class ReadOnlyFile {
 public:
  // Throws std::filesystem::filesystem_error carrying the system's error code (ENOENT
  // when nothing, or a dangling link, is at `path`; ENXIO for a socket).
  explicit ReadOnlyFile(const std::filesystem::path& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // What was opened, as fstat() saw it at the opening.
  std::filesystem::file_type type() const { return type_; }
  // Its size in bytes; meaningful for a regular file.
  std::uint64_t size() const { return size_; }

  // Fills `destination` from the start of the file, straight from the system into
  // the caller's memory. Throws std::filesystem::filesystem_error when a read fails,
  // or with EIO when the file ends before the buffer is full.
  void readExactly(std::span<std::uint8_t> destination);

  // Whether no one may write to the file under its permissions as fstat() saw them
  // at the opening: no write bit is set, and it belongs to this process's user.
  bool isReadOnlyForAll() const { return readOnlyForAll_; }

  // The whole file (of size() bytes, at least one) mapped read-only and shared, its
  // pages read from the system's cache as they are touched; the mapping outlives
  // this object and ends with the last copy of the pointer. A mapped file that
  // someone shortens afterwards makes a read of its lost pages fail with SIGBUS,
  // so map only files nobody else writes (isReadOnlyForAll). Throws
  // std::filesystem::filesystem_error when the system refuses.
  std::shared_ptr<const std::uint8_t[]> mapWhole() const;

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
  std::filesystem::file_type type_ = std::filesystem::file_type::unknown;
  std::uint64_t size_ = 0;
  bool readOnlyForAll_ = false;
};

// Renames whatever is at `path` (a file, a link itself, a folder, a pipe) to the
// first free name of `path` + `suffix`, `path` + `suffix` + "-2", ... in the same
// folder, never replacing anything there. The new path, or none when nothing could
// be renamed (the folder is read-only, say).
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path, const std::string& suffix) noexcept;

// What kind of entry a clean-up of leftovers looks for.
enum class LeftoverKind { file, folder };

// Calls `remove` for each entry of `folder` whose name `chosen` accepts, that is
// itself of `kind` (a link is neither: it is never followed) and that was last
// modified more than `age` ago: what a writer that died left behind, old enough that
// no living writer still fills it. Best effort: a folder that cannot be listed, or a
// listing that fails midway, ends the walk quietly.
void forEachStaleLeftover(const std::filesystem::path& folder, std::chrono::seconds age, LeftoverKind kind,
                          const std::function<bool(const std::string& name)>& chosen,
                          const std::function<void(const std::filesystem::path&)>& remove);

// Files are replaced through AtomicFile (platform/files/AtomicFile.h).

}  // namespace vantorel::files
