#include "cli/AtomicOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::cli {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int error) {
  throw OutputFileError("Couldn't write " + file.string() + ": " + std::strerror(error));
}

// The permissions a plain new file would get (0666 less the umask), or those of the
// file being replaced, so that replacing through a temporary file does not leave the
// owner-only mode mkstemp gives.
mode_t permissionsFor(const std::filesystem::path& destination) {
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    return existing.st_mode & 07777;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::filesystem::path destination) : destination_(std::move(destination)) {
  // A folder in the way would only be found by the final rename.
  struct stat existing {};
  if (::stat(destination_.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    fail(destination_, EISDIR);
  }
  std::filesystem::path folder = destination_.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  std::string pattern = (folder / ("." + destination_.filename().string() + ".partial-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  descriptor_ = ::mkstemp(buffer.data());
  if (descriptor_ < 0) {
    fail(destination_, errno);
  }
  temporaryPath_ = buffer.data();
}

AtomicOutputFile::~AtomicOutputFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
  if (!committed_ && !temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
  }
}

void AtomicOutputFile::commit(std::string_view contents) {
  const char* next = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor_, next, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail(destination_, errno);
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fchmod(descriptor_, permissionsFor(destination_)) != 0 || ::fsync(descriptor_) != 0) {
    fail(destination_, errno);
  }
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) {
    fail(destination_, errno);
  }
  if (::rename(temporaryPath_.c_str(), destination_.c_str()) != 0) {
    fail(destination_, errno);
  }
  committed_ = true;
}

}  // namespace vantorel::cli
