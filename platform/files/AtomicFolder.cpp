#include "platform/files/AtomicFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Files.h"

namespace vantorel::files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view partialMark = ".partial-";
constexpr std::string_view replacedMark = ".replaced-";

// Rounds of replacing before another writer that keeps replacing the folder too is
// given up on: each round is two renames, and only writers of the same folder at
// the very same moment need a second one.
constexpr int commitRounds = 8;

[[noreturn]] void throwFolderError(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// This machine's name as a name part: letters, digits, '-' and '.' as host names
// have them, anything else '_', so the hidden names of writers on different
// machines that share the parent never meet.
std::string hostPart() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "host";
  }
  std::string part(name);
  for (char& c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.';
    if (!plain) c = '_';
  }
  return part;
}

// ".<name><mark><host>-<pid>-<n>" beside `destination`, n counting up in this
// process.
fs::path hiddenName(const fs::path& destination, std::string_view mark) {
  static std::atomic<std::uint64_t> sequence{0};
  static const std::string host = hostPart();
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
  return folder / ("." + destination.filename().string() + std::string(mark) + host + "-" +
                   std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1)));
}

// Whether `name` has the exact shape of a hidden folder's name: "." + at least one
// character + a mark + a host part + "-" + digits + "-" + digits.
bool isHiddenFolderName(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return false;
  const auto digitsAt = [&name](std::size_t end, std::size_t& start) {
    start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return start < end;
  };
  std::size_t counter = 0;
  std::size_t pid = 0;
  if (!digitsAt(name.size(), counter) || counter == 0 || name[counter - 1] != '-' || !digitsAt(counter - 1, pid) ||
      pid == 0 || name[pid - 1] != '-') {
    return false;
  }
  const std::string_view head = name.substr(0, pid - 1);
  for (const std::string_view mark : {partialMark, replacedMark}) {
    const std::size_t at = head.rfind(mark);
    if (at != std::string_view::npos && at >= 2) return true;
  }
  return false;
}

// Flushes a folder's entries (its files' names) to the disk. Failures are the
// caller's to ignore: not every file system can flush a folder.
void flushFolder(const fs::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    ::fsync(descriptor);
    ::close(descriptor);
  }
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

AtomicFolder::AtomicFolder(fs::path destination) : destination_(std::move(destination)) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = hiddenName(destination_, partialMark);
    if (::mkdir(candidate.c_str(), 0777) == 0) {
      hidden_ = candidate;
      return;
    }
    // A leftover of a dead writer of the same machine and process id is stepped over.
    if (errno != EEXIST) {
      throwFolderError("cannot create folder", destination_, errno);
    }
  }
  throwFolderError("cannot create folder", destination_, EEXIST);
}

AtomicFolder::~AtomicFolder() {
  if (!committed_ && !hidden_.empty()) {
    removeQuietly(hidden_);
  }
}

fs::path AtomicFolder::pathOf(std::string_view name) const { return hidden_ / std::string(name); }

void AtomicFolder::write(std::string_view name, std::string_view content) {
  const fs::path path = pathOf(name);
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    throwFolderError("cannot create file", path, errno);
  }
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = ::write(descriptor, content.data() + written, content.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(descriptor);
      throwFolderError("cannot write file", path, error);
    }
    written += static_cast<std::size_t>(count);
  }
  if (::fsync(descriptor) != 0) {
    const int error = errno;
    ::close(descriptor);
    throwFolderError("cannot flush file", path, error);
  }
  // Over NFS a write the server refused (a full disk, a quota) may be told only here.
  if (::close(descriptor) != 0) {
    throwFolderError("cannot close file", path, errno);
  }
}

AtomicFolder::Outcome AtomicFolder::commit(const std::function<bool(const fs::path&)>& keepsExisting) {
  flushFolder(hidden_);
  const fs::path parent = destination_.has_parent_path() ? destination_.parent_path() : fs::path(".");
  for (int round = 0; round < commitRounds; ++round) {
    if (::rename(hidden_.c_str(), destination_.c_str()) == 0) {
      committed_ = true;
      flushFolder(parent);
      return Outcome::placed;
    }
    // A non-empty folder under the name gives EEXIST or ENOTEMPTY, a file ENOTDIR.
    if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR) {
      throwFolderError("cannot rename folder", destination_, errno);
    }
    if (keepsExisting(destination_)) {
      removeQuietly(hidden_);
      hidden_.clear();
      return Outcome::keptExisting;
    }
    const fs::path aside = hiddenName(destination_, replacedMark);
    if (::rename(destination_.c_str(), aside.c_str()) == 0) {
      if (::rename(hidden_.c_str(), destination_.c_str()) == 0) {
        committed_ = true;
        flushFolder(parent);
        removeQuietly(aside);
        return Outcome::placed;
      }
      // Another writer placed its folder in between: judge that one next round.
      const int error = errno;
      removeQuietly(aside);
      if (error != EEXIST && error != ENOTEMPTY && error != ENOTDIR) {
        throwFolderError("cannot rename folder", destination_, error);
      }
    } else if (errno != ENOENT) {
      // ENOENT: another writer moved it aside first; the name may be free now.
      throwFolderError("cannot move folder aside", destination_, errno);
    }
  }
  throwFolderError("cannot place folder (other writers keep replacing it)", destination_, EEXIST);
}

void removeStaleFolders(const fs::path& parent, std::chrono::seconds age) {
  forEachStaleLeftover(
      parent, age, LeftoverKind::folder, [](const std::string& name) { return isHiddenFolderName(name); },
      removeQuietly);
}

}  // namespace vantorel::files
