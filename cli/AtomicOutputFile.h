#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace vantorel::cli {

// A file that is written next to its destination under a temporary name and moved
// into place only when complete, so readers (and a user who interrupts a run) see
// either the old file or the whole new one, never a partial one.
//
// Thread safety: none; one owner.
class AtomicOutputFile {
 public:
  // Creates the temporary file in the destination's folder at once, so that an
  // unwritable destination (a missing or read-only folder, a folder of the same
  // name) is reported before any long work. Throws OutputFileError.
  explicit AtomicOutputFile(std::filesystem::path destination);
  // Removes the temporary file unless commit() succeeded.
  ~AtomicOutputFile();

  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  // Writes `contents`, flushes it to the disk and renames the file over the
  // destination. Throws OutputFileError; the destination is then unchanged.
  void commit(std::string_view contents);

  const std::filesystem::path& destination() const { return destination_; }
  const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

 private:
  std::filesystem::path destination_;
  std::filesystem::path temporaryPath_;
  int descriptor_ = -1;
  bool committed_ = false;
};

// "Couldn't write <file>: <the system's reason>".
class OutputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vantorel::cli
