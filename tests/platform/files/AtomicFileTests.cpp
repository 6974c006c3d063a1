#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "tests/platform/support/FileSizeLimit.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/support/FolderContents.h"
#include "tests/support/PipeReader.h"

// The system's fsync as this test program sees it: while `fsyncFailsWithEIO` is set,
// every call fails as a disk that lost the blocks does (EIO), so that the writer's
// path for it can be tested. The writer's library is linked in statically, so its
// calls come here; the real flush is the system call itself.
namespace {
std::atomic<bool> fsyncFailsWithEIO{false};
}  // namespace

extern "C" int fsync(int descriptor) {
  if (fsyncFailsWithEIO.load()) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

namespace vantorel::files {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

using testing::namesIn;
using testing::textOf;

mode_t permissionsOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0);
  return status.st_mode & 07777;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  testing::TemporaryDirectory folder;
  fs::path file = folder.path() / "N34W118.hgt";
};

TEST_F(AtomicFileTest, ReplacesTheWholeContentAndLeavesOnlyTheFile) {
  std::vector<std::uint8_t> content(300000);
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<std::uint8_t>(i * 7);
  }
  writeFileAtomically(file, bytesOf("old content, longer than nothing"));
  writeFileAtomically(file, content);
  const std::string written = textOf(file);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), content);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"N34W118.hgt"});
}

// The temporary file exists from construction, so the destination is known to be
// writable before the work that produces the content; an object let go without a
// commit takes it away again and leaves the old file as it was.
TEST_F(AtomicFileTest, HoldsATemporaryFileUntilCommittedOrLetGo) {
  writeFileAtomically(file, bytesOf("old"));
  {
    AtomicFile pending(file);
    EXPECT_EQ(namesIn(folder.path()).size(), 2u);
  }
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"N34W118.hgt"});
  EXPECT_EQ(textOf(file), "old");

  AtomicFile output(file);
  output.commit(std::string_view("new"));
  EXPECT_EQ(textOf(file), "new");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"N34W118.hgt"});
}

// A file that many writers (machines sharing a cache folder) may make at once: the
// first gets the name, the others leave it as it is, and none leaves a temporary
// file behind, also when the file appears between a writer's start and its commit.
TEST_F(AtomicFileTest, ACommitUnlessPresentNeverReplacesWhatStandsThere) {
  AtomicFile first(file);
  EXPECT_TRUE(first.commitUnlessPresent(std::string_view("first")));
  EXPECT_EQ(textOf(file), "first");

  AtomicFile late(file);
  EXPECT_FALSE(late.commitUnlessPresent(std::string_view("late")));
  EXPECT_EQ(textOf(file), "first");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"N34W118.hgt"});

  const fs::path other = folder.path() / "N35W118.hgt";
  constexpr int writerCount = 8;
  // Every writer starts before any commits.
  std::vector<std::unique_ptr<AtomicFile>> writers;
  for (int writer = 0; writer < writerCount; ++writer) writers.push_back(std::make_unique<AtomicFile>(other));
  std::vector<std::thread> threads;
  std::atomic<int> placed{0};
  for (int writer = 0; writer < writerCount; ++writer) {
    threads.emplace_back([&, writer] {
      if (writers[static_cast<std::size_t>(writer)]->commitUnlessPresent(std::string_view(std::to_string(writer)))) {
        placed.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(placed.load(), 1);
  EXPECT_EQ(textOf(other).size(), 1u);
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"N34W118.hgt", "N35W118.hgt"}));
}

struct UnwritableCase {
  const char* name;
  std::errc expected;
};

class AtomicFileUnwritable : public AtomicFileTest, public ::testing::WithParamInterface<UnwritableCase> {};

// Reported by the constructor, naming the destination, with nothing left behind.
TEST_P(AtomicFileUnwritable, FailsBeforeAnyContentIsAsked) {
  fs::path destination = file;
  if (GetParam().expected == std::errc::no_such_file_or_directory) {
    destination = folder.path() / "absent" / "N34W118.hgt";
  } else {
    fs::create_directory(destination);
  }
  const std::vector<std::string> before = namesIn(folder.path());
  try {
    AtomicFile output(destination);
    FAIL() << "the file was opened";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), GetParam().expected);
    EXPECT_EQ(error.path1(), destination);
  }
  EXPECT_EQ(namesIn(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Destinations, AtomicFileUnwritable,
                         ::testing::Values(UnwritableCase{"missingFolder", std::errc::no_such_file_or_directory},
                                           UnwritableCase{"folderOfThatName", std::errc::is_a_directory}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AtomicFileTest, AWriteCutOffMidwayLeavesTheOldFileAndNoPartialOne) {
  writeFileAtomically(file, bytesOf("the previous, complete content"));
  {
    testing::FileSizeLimit limit(64 * 1024);
    EXPECT_THROW(writeFileAtomically(file, std::vector<std::uint8_t>(1024 * 1024, 7)), fs::filesystem_error);
  }
  EXPECT_EQ(textOf(file), "the previous, complete content");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"N34W118.hgt"});
}

// Only names of the exact shape of the writer's own temporary files go, and only
// when they are old; a user's file that merely holds ".partial-" stays whatever its
// age.
TEST(StaleTemporaryFiles, OnlyTheWritersOwnOldTemporaryFilesAreRemoved) {
  testing::TemporaryDirectory folder;
  const struct {
    const char* name;
    bool removed;
  } cases[] = {
      {".N34W118.hgt.partial-4242-0", true},
      {".coverage.geojson.partial-1-17", true},
      {"..partial-1-2.partial-3-4", true},
      {"thesis.partial-chapter3.txt", false},
      {".thesis.partial-chapter3.txt", false},
      {"N34W118.hgt.partial-4242-0", false},  // no leading dot
      {".partial-4242-0", false},             // no name before the mark
      {".N34W118.hgt.partial-4242", false},
      {".N34W118.hgt.partial-4242-", false},
      {".N34W118.hgt.partial--0", false},
      {".N34W118.hgt.partial-42a-0", false},
      {".N34W118.hgt.partial-4242-0.txt", false},
  };
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  std::vector<std::string> kept;
  for (const auto& c : cases) {
    std::ofstream(folder.path() / c.name) << "someone's words";
    fs::last_write_time(folder.path() / c.name, old);
    if (!c.removed) kept.emplace_back(c.name);
  }
  std::sort(kept.begin(), kept.end());
  removeStaleTemporaryFiles(folder.path(), std::chrono::hours(24));
  EXPECT_EQ(namesIn(folder.path()), kept);
}

// A writer killed mid-write left its temporary file beside the output; the next
// writer of that file removes it once it is a day old, and nothing else.
TEST_F(AtomicFileTest, ClearsAwayTheStaleTemporaryFilesOfItsFile) {
  const auto touch = [&](const std::string& name, std::chrono::hours age) {
    std::ofstream(folder.path() / name) << "left by a killed writer";
    fs::last_write_time(folder.path() / name, fs::file_time_type::clock::now() - age);
  };
  touch(".N34W118.hgt.partial-4242-0", std::chrono::hours(25));
  touch(".N34W118.hgt.partial-4242-1", std::chrono::hours(23));  // perhaps still being written
  touch(".N35W118.hgt.partial-4242-2", std::chrono::hours(48));  // another file's
  touch(".N34W118.hgt.partial-1.partial-4242-3", std::chrono::hours(48));  // "N34W118.hgt.partial-1"'s
  touch("N34W118.hgt.partial-notes.txt", std::chrono::hours(48));  // a user's
  writeFileAtomically(file, bytesOf("new"));
  EXPECT_EQ(namesIn(folder.path()),
            (std::vector<std::string>{".N34W118.hgt.partial-1.partial-4242-3", ".N34W118.hgt.partial-4242-1",
                                      ".N35W118.hgt.partial-4242-2", "N34W118.hgt", "N34W118.hgt.partial-notes.txt"}));
}

// A flush that fails (EIO) fails the write: renaming a file whose blocks may never
// have reached the disk over the old one could lose both.
TEST_F(AtomicFileTest, AFailedFlushFailsTheWriteAndKeepsTheOldFile) {
  writeFileAtomically(file, bytesOf("the previous, complete content"));
  AtomicFile output(file);
  fsyncFailsWithEIO = true;
  try {
    output.commit(std::string_view("new content"));
    fsyncFailsWithEIO = false;
    FAIL() << "the write succeeded";
  } catch (const fs::filesystem_error& error) {
    fsyncFailsWithEIO = false;
    EXPECT_EQ(error.code(), std::errc::io_error);
    EXPECT_EQ(error.path1(), file);
  }
  EXPECT_EQ(textOf(file), "the previous, complete content");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"N34W118.hgt"});
}

// A folder that appears at the destination while the content is being made (the
// check at construction saw none) makes the rename fail: the write fails, the folder
// keeps what it holds, and the temporary file goes.
TEST_F(AtomicFileTest, AFolderInTheWayOfTheRenameFailsTheWrite) {
  writeFileAtomically(file, bytesOf("the previous, complete content"));
  AtomicFile output(file);
  fs::rename(file, folder.path() / "set aside");
  fs::create_directory(file);
  std::ofstream(file / "inside.txt") << "someone's";
  try {
    output.commit(std::string_view("new content"));
    FAIL() << "the write succeeded";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
    EXPECT_EQ(error.path1(), file);
  }
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(namesIn(file), std::vector<std::string>{"inside.txt"});
  EXPECT_EQ(textOf(folder.path() / "set aside"), "the previous, complete content");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"N34W118.hgt", "set aside"}));
}

// Not the owner-only mode temporary files usually get.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
  const mode_t previousMask = ::umask(022);
  writeFileAtomically(file, bytesOf("first"));
  EXPECT_EQ(permissionsOf(file), 0644u);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  writeFileAtomically(file, bytesOf("second"));
  EXPECT_EQ(permissionsOf(file), 0640u);
  ::umask(previousMask);
}

// A destination that is a symbolic link keeps being one: the file it points to is
// replaced, through a temporary file beside that file.
TEST_F(AtomicFileTest, ALinkStaysAndTheFileItPointsToIsReplaced) {
  fs::create_directory(folder.path() / "profiles");
  const fs::path target = folder.path() / "profiles" / "ridge.json";
  writeFileAtomically(target, bytesOf("old"));
  const fs::path relativeLink = folder.path() / "ridge.json";
  fs::create_symlink(fs::path("profiles") / "ridge.json", relativeLink);
  const fs::path linkToLink = folder.path() / "latest.json";
  fs::create_symlink(relativeLink, linkToLink);

  writeFileAtomically(linkToLink, bytesOf("new"));
  EXPECT_TRUE(fs::is_symlink(linkToLink));
  EXPECT_TRUE(fs::is_symlink(relativeLink));
  EXPECT_EQ(textOf(target), "new");
  EXPECT_EQ(namesIn(folder.path() / "profiles"), std::vector<std::string>{"ridge.json"});

  const fs::path dangling = folder.path() / "next.json";
  fs::create_symlink(fs::path("profiles") / "next.json", dangling);
  writeFileAtomically(dangling, bytesOf("created"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(textOf(folder.path() / "profiles" / "next.json"), "created");
}

TEST_F(AtomicFileTest, ALinkThatLoopsIsReported) {
  const fs::path a = folder.path() / "a";
  const fs::path b = folder.path() / "b";
  fs::create_symlink(b, a);
  fs::create_symlink(a, b);
  try {
    AtomicFile output(a);
    FAIL() << "the file was opened";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::too_many_symbolic_link_levels);
  }
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a", "b"}));
}

// ---- Destinations that are no regular file ----------------------------------------

struct OutputTarget {
  const char* name;
  enum class Kind { regularFile, namedPipe, linkToANamedPipe, socket, pipeWhoseReaderLeaves } kind;
  std::optional<std::errc> refusal;  // none: the content arrives

  friend void PrintTo(const OutputTarget& target, std::ostream* out) { *out << target.name; }
};

class OutputTargets : public AtomicFileTest, public ::testing::WithParamInterface<OutputTarget> {
 protected:
  // A socket file bound at `path`; the descriptor is closed with the test.
  void bindSocket(const fs::path& path) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  }
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
  }

  static fs::file_type typeOf(const fs::path& path) { return fs::symlink_status(path).type(); }

  int socket_ = -1;
};

// Whatever the destination is, it is still that afterwards: a pipe stays a pipe and
// its reader gets the content, a link stays a link. Nothing else is left in the
// folder, not even a temporary file.
TEST_P(OutputTargets, KeepWhatTheyAreAndGetTheContent) {
  using Kind = OutputTarget::Kind;
  const Kind kind = GetParam().kind;
  const fs::path pipe = folder.path() / "coverage.pipe";
  const fs::path link = folder.path() / "coverage.json";
  const std::string content = kind == Kind::pipeWhoseReaderLeaves ? std::string(1 << 20, 'c') : "{\"bearings\": 72}";
  fs::path destination = file;
  std::vector<std::string> names{file.filename().string()};
  std::optional<testing::PipeReader> reader;
  switch (kind) {
    case Kind::regularFile:
      writeFileAtomically(file, bytesOf("old"));
      break;
    case Kind::namedPipe:
    case Kind::linkToANamedPipe:
    case Kind::pipeWhoseReaderLeaves:
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      reader.emplace(pipe, kind == Kind::pipeWhoseReaderLeaves ? 10 : SIZE_MAX);
      destination = pipe;
      names = {pipe.filename().string()};
      if (kind == Kind::linkToANamedPipe) {
        fs::create_symlink(pipe.filename(), link);
        destination = link;
        names = {link.filename().string(), pipe.filename().string()};
      }
      break;
    case Kind::socket:
      bindSocket(file);
      break;
  }
  const fs::file_type typeBefore = typeOf(destination);

  std::optional<std::errc> refusal;
  try {
    writeFileAtomically(destination, bytesOf(content));
  } catch (const fs::filesystem_error& error) {
    refusal = static_cast<std::errc>(error.code().value());
    EXPECT_EQ(error.path1(), destination);
  }
  EXPECT_EQ(refusal, GetParam().refusal);

  EXPECT_EQ(typeOf(destination), typeBefore);
  if (kind == Kind::linkToANamedPipe) {
    EXPECT_EQ(typeOf(pipe), fs::file_type::fifo);
  }
  if (kind == Kind::regularFile) {
    EXPECT_EQ(textOf(file), content);
  }
  if (reader) {
    const std::optional<std::string> received = reader->received();
    ASSERT_TRUE(received.has_value()) << "nothing was written to the pipe";
    if (!GetParam().refusal) {
      EXPECT_EQ(*received, content);
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(namesIn(folder.path()), names);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, OutputTargets,
    ::testing::Values(OutputTarget{"regularFile", OutputTarget::Kind::regularFile, std::nullopt},
                      OutputTarget{"namedPipeReadByAThread", OutputTarget::Kind::namedPipe, std::nullopt},
                      OutputTarget{"linkToANamedPipe", OutputTarget::Kind::linkToANamedPipe, std::nullopt},
                      // Stands for a device: a special file a test may make anywhere.
                      OutputTarget{"socket", OutputTarget::Kind::socket, std::errc::no_such_device_or_address},
                      // Fails the write instead of ending the process with SIGPIPE.
                      OutputTarget{"pipeWhoseReaderLeaves", OutputTarget::Kind::pipeWhoseReaderLeaves,
                                   std::errc::broken_pipe}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantorel::files
