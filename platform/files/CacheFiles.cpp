#include "platform/files/CacheFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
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
  // Closes now and reports the result (a delayed write error can surface here).
  int close() {
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    return result;
  }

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

memory::PageBuffer readWholeFile(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    throwFileError("cannot open file", path, errno);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    throwFileError("cannot examine file", path, errno);
  }
  const auto expected = static_cast<std::size_t>(status.st_size);
  memory::PageBuffer content(expected);
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      // The expected size is in; a small probe confirms the end. A file that grew
      // since fstat() is read on into a larger buffer.
      std::uint8_t probe[4096];
      const ssize_t count = ::read(file.get(), probe, sizeof probe);
      if (count < 0) {
        if (errno == EINTR) {
          continue;
        }
        throwFileError("cannot read file", path, errno);
      }
      if (count == 0) {
        break;
      }
      memory::PageBuffer larger(content.size() * 2 + static_cast<std::size_t>(count));
      std::memcpy(larger.data(), content.data(), filled);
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

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> content) {
  // A name no other writer uses: this process's id and a per-process counter. A
  // leftover of a crashed process that had the same id is stepped over.
  static std::atomic<std::uint64_t> sequence{0};
  fs::path temporaryPath;
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporaryPath = path;
    temporaryPath += ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1));
    descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) {
      throwFileError("cannot create file", temporaryPath, errno);
    }
  }
  if (descriptor < 0) {
    throwFileError("cannot create file", temporaryPath, EEXIST);
  }
  FileDescriptor file(descriptor);
  auto fail = [&](const char* what, int error) {
    ::unlink(temporaryPath.c_str());
    throwFileError(what, temporaryPath, error);
  };

  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = ::write(file.get(), content.data() + written, content.size() - written);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("cannot write file", errno);
    }
    written += static_cast<std::size_t>(count);
  }
  // Without the flush a power loss after the rename could leave a renamed file whose
  // blocks never reached the disk.
  if (::fsync(file.get()) != 0) {
    fail("cannot flush file", errno);
  }
  if (file.close() != 0) {
    fail("cannot close file", errno);
  }
  if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
    fail("cannot rename file", errno);
  }
}

}  // namespace vantorel::files
