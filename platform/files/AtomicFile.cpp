#include "platform/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/files/Files.h"

namespace vantorel::files {

namespace fs = std::filesystem;

namespace {

// In every temporary file's name: "." + the replaced file's name + this + pid-sequence.
constexpr std::string_view temporaryNameMark = ".partial-";

// As many links as the kernel follows in one path lookup (Linux's limit).
constexpr int maximumLinkDepth = 40;

// Whether `name` has the exact shape of a temporary file's name: "." + a name of at
// least one character + the mark + digits + "-" + digits. A user's own file that
// merely holds the mark ("thesis.partial-chapter3.txt") has another shape.
bool isTemporaryName(std::string_view name) {
  const std::size_t mark = name.rfind(temporaryNameMark);
  if (name.empty() || name.front() != '.' || mark == std::string_view::npos || mark < 2) {
    return false;
  }
  const std::string_view counters = name.substr(mark + temporaryNameMark.size());
  const std::size_t dash = counters.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(counters.substr(0, dash)) && digits(counters.substr(dash + 1));
}

[[noreturn]] void throwFileError(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The file that replacing `destination` replaces: itself, or the end of the chain
// of symbolic links that starts there (a relative link counts from its own folder).
// The end need not exist yet; a dangling link gets its target created.
fs::path replacedFile(const fs::path& destination) {
  fs::path path = destination;
  for (int depth = 0; depth < maximumLinkDepth; ++depth) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)) || error) {
      return path;
    }
    const fs::path target = fs::read_symlink(path, error);
    if (error) {
      throwFileError("cannot read link", destination, error.value());
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  throwFileError("cannot resolve link", destination, ELOOP);
}

// Writes all of `content` to `descriptor`; false with errno set on failure.
bool writeAll(int descriptor, std::span<const std::uint8_t> content) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = ::write(descriptor, content.data() + written, content.size() - written);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// While alive, a write to a pipe without a reader fails with EPIPE instead of
// raising SIGPIPE, whose default action ends the process (the window's too). The
// signal is directed at the writing thread, so blocking it there and taking it back
// from the thread's pending set leaves every other thread as it was.
class SigpipeHeldBack {
 public:
  SigpipeHeldBack() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previousMask_);
  }
  ~SigpipeHeldBack() {
    sigset_t pending;
    sigpending(&pending);
    if (!alreadyPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec noWait{};
      while (sigtimedwait(&pipeSignal_, nullptr, &noWait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  SigpipeHeldBack(const SigpipeHeldBack&) = delete;
  SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

 private:
  sigset_t pipeSignal_;
  sigset_t previousMask_;
  bool alreadyPending_ = false;
};

}  // namespace

AtomicFile::AtomicFile(fs::path destination) : destination_(std::move(destination)) {
  replaced_ = replacedFile(destination_);
  struct stat existing {};
  if (::stat(replaced_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    // A folder in the way would otherwise only be found by the final rename.
    if (S_ISDIR(existing.st_mode)) {
      throwFileError("cannot replace a folder", destination_, EISDIR);
    }
    if (S_ISSOCK(existing.st_mode)) {
      throwFileError("cannot open file", destination_, ENXIO);
    }
    if (::access(replaced_.c_str(), W_OK) != 0) {
      throwFileError("cannot open file", destination_, errno);
    }
    inPlace_ = true;
    return;
  }

  // What killed writers of this file left beside it.
  removeStaleTemporaryFilesOf(replaced_, staleTemporaryFileAge);

  // A hidden name no other writer uses: this process's id and a per-process
  // counter. A leftover of a crashed process that had the same id is stepped over.
  static std::atomic<std::uint64_t> sequence{0};
  const fs::path folder = replaced_.has_parent_path() ? replaced_.parent_path() : fs::path(".");
  const std::string stem =
      "." + replaced_.filename().string() + std::string(temporaryNameMark) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
    temporaryPath_ = folder / (stem + std::to_string(sequence.fetch_add(1)));
    // 0666 lets the umask decide a new file's permissions, as for any new file.
    descriptor_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ < 0 && errno != EEXIST) {
      const int error = errno;
      temporaryPath_.clear();
      throwFileError("cannot create file", destination_, error);
    }
  }
  if (descriptor_ < 0) {
    temporaryPath_.clear();
    throwFileError("cannot create file", destination_, EEXIST);
  }
}

AtomicFile::~AtomicFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
  if (!committed_ && !temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
  }
}

void AtomicFile::fail(const char* what, int error) {
  // A failed commit takes its temporary file away at once, not only when the object
  // goes: the caller may keep it while it reports the failure.
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  throwFileError(what, destination_, error);
}

void AtomicFile::writeTemporaryFile(std::span<const std::uint8_t> content) {
  if (!writeAll(descriptor_, content)) {
    fail("cannot write file", errno);
  }
  // The replaced file's permissions, read now rather than at construction so a
  // change made meanwhile is kept.
  struct stat existing {};
  if (::stat(replaced_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(descriptor_, existing.st_mode & 07777) != 0) {
    fail("cannot set permissions", errno);
  }
  // Without the flush a power loss after the rename could leave a renamed file whose
  // blocks never reached the disk.
  if (::fsync(descriptor_) != 0) {
    fail("cannot flush file", errno);
  }
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) {
    fail("cannot close file", errno);
  }
}

void AtomicFile::commit(std::span<const std::uint8_t> content) {
  if (inPlace_) {
    commitInPlace(content);
    return;
  }
  writeTemporaryFile(content);
  if (::rename(temporaryPath_.c_str(), replaced_.c_str()) != 0) {
    fail("cannot rename file", errno);
  }
  committed_ = true;
}

bool AtomicFile::commitUnlessPresent(std::span<const std::uint8_t> content) {
  if (inPlace_) {
    return false;  // something that is no regular file stands under the name
  }
  writeTemporaryFile(content);
  // link(2) gives the file its name only when the name is free, in one step, also on
  // NFS, where rename(2) would replace a file another machine may be reading. Over
  // NFSv2/3 a link whose reply was lost and sent again answers EEXIST although it
  // was made: either way the file under the name is whole.
  if (::link(temporaryPath_.c_str(), replaced_.c_str()) == 0) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    committed_ = true;
    return true;
  }
  const int error = errno;
  if (error == EEXIST) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    return false;
  }
  // A file system without hard links: a rename, which may replace a file that
  // appeared since the construction.
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS) {
    if (::rename(temporaryPath_.c_str(), replaced_.c_str()) != 0) {
      fail("cannot rename file", errno);
    }
    committed_ = true;
    return true;
  }
  fail("cannot link file", error);
}

bool AtomicFile::commitUnlessPresent(std::string_view content) {
  return commitUnlessPresent(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

void AtomicFile::commitInPlace(std::span<const std::uint8_t> content) {
  const auto fail = [this](const char* what, int error) { throwFileError(what, destination_, error); };
  // No O_TRUNC or O_CREAT: a device or a pipe has nothing to cut, and should the
  // special file have gone meanwhile nothing new is made in its place.
  int descriptor = -1;
  do {
    descriptor = ::open(replaced_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    fail("cannot open file", errno);
  }
  bool written = false;
  int error = 0;
  {
    const SigpipeHeldBack heldBack;
    written = writeAll(descriptor, content);
    error = errno;
  }
  // Nothing to flush: a pipe or a device keeps no file to recover after a crash.
  const int closed = ::close(descriptor);
  if (!written) {
    fail("cannot write file", error);
  }
  if (closed != 0) {
    fail("cannot close file", errno);
  }
  committed_ = true;
}

void AtomicFile::commit(std::string_view content) {
  commit(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> content) {
  AtomicFile(path).commit(content);
}

namespace {

// Removes the stale temporary files in `folder` whose names `belongs` accepts.
template <class Belongs>
void removeStale(const fs::path& folder, std::chrono::seconds age, Belongs belongs) {
  forEachStaleLeftover(
      folder, age, LeftoverKind::file,
      [&belongs](const std::string& name) { return isTemporaryName(name) && belongs(name); },
      [](const fs::path& path) { ::unlink(path.c_str()); });
}

}  // namespace

void removeStaleTemporaryFiles(const fs::path& folder, std::chrono::seconds age) {
  removeStale(folder, age, [](const std::string&) { return true; });
}

void removeStaleTemporaryFilesOf(const fs::path& file, std::chrono::seconds age) {
  const std::string stem = "." + file.filename().string() + std::string(temporaryNameMark);
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // The stem must be followed by the counters alone: ".a.partial-1.partial-2-3" is
  // a temporary file of "a.partial-1", not of "a".
  removeStale(folder, age, [&stem](const std::string& name) {
    return name.starts_with(stem) && name.find(temporaryNameMark, stem.size()) == std::string::npos;
  });
}

}  // namespace vantorel::files
