#include "platform/files/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::files {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteEnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') {
    return std::nullopt;
  }
  fs::path path(value);
  if (!path.is_absolute()) {
    return std::nullopt;
  }
  return path;
}

[[noreturn]] void throwFileError(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

std::optional<fs::path> userCacheDirectory() {
  if (auto xdg = absoluteEnvironmentPath("XDG_CACHE_HOME")) {
    return xdg;
  }
  if (auto home = absoluteEnvironmentPath("HOME")) {
    return *home / ".cache";
  }
  return std::nullopt;
}

fs::path temporaryDirectory() {
  std::error_code error;
  fs::path path = fs::temp_directory_path(error);
  if (error || path.empty()) {
    return fs::path("/tmp");
  }
  return path;
}

bool createDirectories(const fs::path& directory) noexcept {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    return false;
  }
  return fs::is_directory(directory, error);
}

bool fileExists(const fs::path& path) noexcept {
  std::error_code error;
  return fs::exists(path, error);
}

bool isPipeOrDevice(const fs::path& path) noexcept {
  std::error_code error;
  switch (fs::status(path, error).type()) {
    case fs::file_type::fifo:
    case fs::file_type::socket:
    case fs::file_type::character:
    case fs::file_type::block:
      return true;
    default:
      return false;
  }
}

memory::PageBuffer readWholeFile(const fs::path& path) {
  return readFileUpTo(path, std::numeric_limits<std::size_t>::max() - 1);
}

memory::PageBuffer readFileUpTo(const fs::path& path, std::size_t maximumBytes) {
  // One byte past the limit tells a file that is larger from one that is exactly so.
  const std::size_t limit = maximumBytes + 1;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    throwFileError("cannot open file", path, errno);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    throwFileError("cannot examine file", path, errno);
  }
  const auto expected = std::min(static_cast<std::size_t>(status.st_size), limit);
  memory::PageBuffer content(expected);
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == content.size()) {
      // The expected size is in; a small probe confirms the end. A file that grew
      // since fstat() (or a pipe, whose size is 0) is read on into a larger buffer.
      std::uint8_t probe[4096];
      const ssize_t count = ::read(file.get(), probe, std::min(sizeof probe, limit - filled));
      if (count < 0) {
        if (errno == EINTR) {
          continue;
        }
        throwFileError("cannot read file", path, errno);
      }
      if (count == 0) {
        break;
      }
      memory::PageBuffer larger(std::min(content.size() * 2 + static_cast<std::size_t>(count), limit));
      if (filled > 0) {  // an empty buffer (a pipe's, whose size is 0) may have no storage
        std::memcpy(larger.data(), content.data(), filled);
      }
      std::memcpy(larger.data() + filled, probe, static_cast<std::size_t>(count));
      filled += static_cast<std::size_t>(count);
      content = std::move(larger);
      continue;
    }
    const ssize_t count = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwFileError("cannot read file", path, errno);
    }
    if (count == 0) {
      break;
    }
    filled += static_cast<std::size_t>(count);
  }
  content.truncate(filled);
  return content;
}

namespace {

fs::file_type fileTypeOf(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  return fs::file_type::unknown;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const fs::path& path) : path_(path) {
  // O_NONBLOCK: a named pipe without a writer would otherwise hold open() for good.
  // It changes nothing for a regular file, whose reads never wait on a writer.
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor_ < 0) {
    throwFileError("cannot open file", path, errno);
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    const int error = errno;
    ::close(descriptor_);
    descriptor_ = -1;
    throwFileError("cannot examine file", path, error);
  }
  type_ = fileTypeOf(status.st_mode);
  size_ = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  readOnlyForAll_ = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && status.st_uid == ::geteuid();
}

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void ReadOnlyFile::readExactly(std::span<std::uint8_t> destination) {
  std::size_t filled = 0;
  while (filled < destination.size()) {
    const ssize_t count = ::pread(descriptor_, destination.data() + filled, destination.size() - filled,
                                  static_cast<off_t>(filled));
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwFileError("cannot read file", path_, errno);
    }
    if (count == 0) {
      throwFileError("file ended early", path_, EIO);
    }
    filled += static_cast<std::size_t>(count);
  }
}

std::shared_ptr<const std::uint8_t[]> ReadOnlyFile::mapWhole() const {
  const auto length = static_cast<std::size_t>(size_);
  void* const address =
      length == 0 ? MAP_FAILED : ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor_, 0);
  if (address == MAP_FAILED) {
    throwFileError("cannot map file", path_, length == 0 ? EINVAL : errno);
  }
  return std::shared_ptr<const std::uint8_t[]>(static_cast<const std::uint8_t*>(address),
                                               [length](const std::uint8_t* mapped) {
                                                 ::munmap(const_cast<std::uint8_t*>(mapped), length);
                                               });
}

std::optional<fs::path> moveAside(const fs::path& path, const std::string& suffix) noexcept {
  try {
    for (int attempt = 1; attempt <= 100; ++attempt) {
      const fs::path candidate = path.string() + suffix + (attempt == 1 ? "" : "-" + std::to_string(attempt));
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
        return candidate;
      }
      if (errno == EEXIST) {
        continue;
      }
      if (errno != EINVAL && errno != ENOSYS) {
        return std::nullopt;
      }
      // A file system that cannot rename without replacing: look first, then rename.
      struct stat existing {};
      if (::lstat(candidate.c_str(), &existing) == 0) {
        continue;
      }
      if (errno == ENOENT && ::rename(path.c_str(), candidate.c_str()) == 0) {
        return candidate;
      }
      return std::nullopt;
    }
  } catch (...) {
    // Building a name can only fail for want of memory; nothing was renamed.
  }
  return std::nullopt;
}

void forEachStaleLeftover(const fs::path& folder, std::chrono::seconds age, LeftoverKind kind,
                          const std::function<bool(const std::string& name)>& chosen,
                          const std::function<void(const fs::path&)>& remove) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    return;
  }
  const auto now = std::chrono::system_clock::now();
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) {
      return;
    }
    const fs::path& path = entries->path();
    if (!chosen(path.filename().string())) {
      continue;
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      continue;
    }
    const bool ofKind = kind == LeftoverKind::file ? S_ISREG(status.st_mode) : S_ISDIR(status.st_mode);
    if (!ofKind) {
      continue;
    }
    const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec));
    if (now - changed > age) {
      remove(path);
    }
  }
}

}  // namespace vantorel::files
