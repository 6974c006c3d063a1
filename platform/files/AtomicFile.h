#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace vantorel::files {

// The one way the program replaces a file: the content goes to a temporary file
// beside the file it replaces, is flushed to the disk and then renamed over it, so
// the file is always either its old self or entirely the new content. A crash, a
// full disk or a size limit mid-write leaves no partial file under the name, and the
// temporary file is removed on every failure.
//
// A writer killed mid-write (SIGKILL, a power cut) leaves its temporary file behind;
// each AtomicFile removes those of the file it replaces that are older than
// staleTemporaryFileAge, so they do not pile up beside an output. (A size limit or
// a full disk is no such case: the process ignores SIGXFSZ, the write fails with
// EFBIG and the temporary file goes at once.)
//
// Which file is replaced is decided once, at construction: the destination, or when
// the destination is a symbolic link, the file the link finally points to (the link
// itself stays and shows the new content). A replaced file keeps its permission
// bits; a new one gets those of any new file (0666 less the umask).
//
// What exists there and is no regular file (a device such as /dev/null, a named
// pipe) is written in place, without a temporary file, as a shell's redirection
// would: renaming over it would put a plain file in its stead. Such a write is not
// atomic, and opening a named pipe waits for its reader. A socket cannot be written
// and is refused (ENXIO); a pipe whose reader has gone fails with EPIPE rather than
// raising SIGPIPE.
//
// Failures throw std::filesystem::filesystem_error carrying the system's error code
// and the destination as given.
//
// Thread safety: one owner; distinct objects may be used from any threads at once.
class AtomicFile {
 public:
  // Creates the temporary file at once, so that an unwritable destination (a missing
  // or read-only folder, a folder of that name) is reported before any long work. A
  // destination written in place is only checked for write permission here: opening
  // a named pipe now and closing it again would end its reader's input.
  explicit AtomicFile(std::filesystem::path destination);
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Writes `content` to the temporary file, flushes it and renames it over the file
  // being replaced. On failure that file is unchanged and the temporary file is
  // gone. Call at most once.
  void commit(std::span<const std::uint8_t> content);
  void commit(std::string_view content);

  // The same, but the file gets its name only when nothing stands there (a new tile
  // of a cache that many machines share): what another writer put there first is
  // never replaced, so a reader of it on another machine is never cut off. Returns
  // false, the temporary file gone, when something already stands under the name,
  // also one that appeared since the construction. On a file system without hard
  // links the rename of commit() is used instead. Call at most once, instead of
  // commit().
  bool commitUnlessPresent(std::span<const std::uint8_t> content);
  bool commitUnlessPresent(std::string_view content);

  const std::filesystem::path& destination() const { return destination_; }

 private:
  void commitInPlace(std::span<const std::uint8_t> content);
  // Writes, flushes and closes the temporary file.
  void writeTemporaryFile(std::span<const std::uint8_t> content);
  // Closes and removes the temporary file, then throws.
  [[noreturn]] void fail(const char* what, int error);

  std::filesystem::path destination_;
  std::filesystem::path replaced_;  // the file the rename replaces
  std::filesystem::path temporaryPath_;
  int descriptor_ = -1;
  bool inPlace_ = false;  // replaced_ is no regular file: written through, not renamed over
  bool committed_ = false;
};

// A temporary file unchanged for this long belongs to a writer that died: a live one
// touches its file all the time.
inline constexpr std::chrono::hours staleTemporaryFileAge{24};

// AtomicFile(path).commit(content) in one call.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> content);

// Removes the temporary files that writers killed mid-write left in `folder`, when
// they were last changed more than `age` ago: a live writer touches its file all the
// time, so an old one belongs to nobody. Only names of the exact shape AtomicFile
// gives them are taken (".N34W118.hgt.partial-4242-0": a dot, the replaced file's
// name, ".partial-", the process id, "-", a counter), so a user's own file that
// merely holds ".partial-" stays. Only regular files are removed, links and folders
// of such names are left; every failure is ignored.
void removeStaleTemporaryFiles(const std::filesystem::path& folder, std::chrono::seconds age);

// The same for the temporary files of `file` alone (".<its name>.partial-…" beside
// it); those of other files in its folder stay.
void removeStaleTemporaryFilesOf(const std::filesystem::path& file, std::chrono::seconds age);

}  // namespace vantorel::files
