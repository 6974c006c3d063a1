#include "platform/files/Files.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/support/LocalHttpServer.h"

namespace vantorel::files {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvironmentOverride {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct CacheFolderCase {
  const char* name;
  const char* xdgCacheHome;
  const char* home;
  std::optional<fs::path> expected;
};

class UserCacheDirectory : public ::testing::TestWithParam<CacheFolderCase> {};

TEST_P(UserCacheDirectory, FollowsXdgThenHome) {
  EnvironmentOverride environment;
  environment.set("XDG_CACHE_HOME", GetParam().xdgCacheHome);
  environment.set("HOME", GetParam().home);
  EXPECT_EQ(userCacheDirectory(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UserCacheDirectory,
    ::testing::Values(CacheFolderCase{"xdgAbsolute", "/var/xdg", "/home/ann", fs::path("/var/xdg")},
                      CacheFolderCase{"xdgRelativeIgnored", "relative/cache", "/home/ann", fs::path("/home/ann/.cache")},
                      CacheFolderCase{"xdgEmptyIgnored", "", "/home/ann", fs::path("/home/ann/.cache")},
                      CacheFolderCase{"homeOnly", nullptr, "/home/ann", fs::path("/home/ann/.cache")},
                      CacheFolderCase{"homeRelativeIgnored", nullptr, "ann", std::nullopt},
                      CacheFolderCase{"neither", nullptr, nullptr, std::nullopt}),
    [](const auto& info) { return info.param.name; });

std::vector<std::uint8_t> contentOf(const fs::path& file) {
  const memory::PageBuffer content = readWholeFile(file);
  return {content.begin(), content.end()};
}

TEST(Files, CreatesNestedFoldersAndAcceptsExistingOnes) {
  testing::TemporaryDirectory temporary;
  const fs::path nested = temporary.path() / "a" / "b" / "c";
  EXPECT_TRUE(createDirectories(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(createDirectories(nested));
}

TEST(Files, CannotCreateAFolderBelowAFile) {
  testing::TemporaryDirectory temporary;
  std::ofstream(temporary.path() / "file") << "x";
  EXPECT_FALSE(createDirectories(temporary.path() / "file" / "sub"));
}

TEST(Files, ReadsAnEmptyFile) {
  testing::TemporaryDirectory temporary;
  std::ofstream(temporary.path() / "empty.hgt");
  EXPECT_TRUE(readWholeFile(temporary.path() / "empty.hgt").empty());
}

TEST(Files, ReadFailuresCarryTheSystemError) {
  testing::TemporaryDirectory temporary;
  try {
    readWholeFile(temporary.path() / "absent.hgt");
    FAIL() << "reading a missing file succeeded";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(error.path1(), temporary.path() / "absent.hgt");
  }
  try {
    readWholeFile(temporary.path());
    FAIL() << "reading a folder succeeded";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
  }
}

TEST(Files, ReadsTheWholeContent) {
  testing::TemporaryDirectory temporary;
  std::vector<std::uint8_t> content(300000);
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<std::uint8_t>(i * 7);
  }
  std::ofstream(temporary.path() / "N34W118.hgt", std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  EXPECT_EQ(contentOf(temporary.path() / "N34W118.hgt"), content);
}

// A bounded read takes one byte past the limit at most, from a file that is larger
// and from a pipe that never ends alike, so that the caller can tell and nothing
// more is held.
TEST(Files, ABoundedReadStopsOneBytePastTheLimit) {
  testing::TemporaryDirectory temporary;
  const fs::path file = temporary.path() / "terrain.txt";
  std::ofstream(file, std::ios::binary) << std::string(5000, '7');
  EXPECT_EQ(readFileUpTo(file, 5000).size(), 5000u);
  EXPECT_EQ(readFileUpTo(file, 4999).size(), 5000u);
  EXPECT_EQ(readFileUpTo(file, 100).size(), 101u);
  EXPECT_EQ(readFileUpTo(file, 0).size(), 1u);

  const fs::path pipe = temporary.path() / "endless";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&pipe] {
    // The write that finds the reader gone raises SIGPIPE at this thread only.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const int descriptor = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    const std::vector<char> zeros(1 << 16, 0);
    while (descriptor >= 0 && ::write(descriptor, zeros.data(), zeros.size()) > 0) {
    }
    if (descriptor >= 0) ::close(descriptor);
  });
  EXPECT_EQ(readFileUpTo(pipe, 1000000).size(), 1000001u);
  writer.join();
}

// What lies under a name is told at the opening, which never waits: a named pipe
// without a writer would hold a plain open() for good.
TEST(ReadOnlyFile, OpensWithoutBlockingAndTellsWhatItOpened) {
  testing::TemporaryDirectory temporary;
  const fs::path folder = temporary.path();
  std::ofstream(folder / "tile.hgt", std::ios::binary) << "0123456789";
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink(folder / "tile.hgt", folder / "link");
  fs::create_symlink(folder / "absent", folder / "dangling");
  const struct {
    const char* name;
    fs::file_type type;
  } cases[] = {{"tile.hgt", fs::file_type::regular},
               {"pipe", fs::file_type::fifo},
               {".", fs::file_type::directory},
               {"link", fs::file_type::regular}};
  for (const auto& c : cases) {
    const ReadOnlyFile file(folder / c.name);
    EXPECT_EQ(file.type(), c.type) << c.name;
  }
  EXPECT_EQ(ReadOnlyFile(folder / "link").size(), 10u);
  for (const char* name : {"absent", "dangling"}) {
    try {
      ReadOnlyFile file(folder / name);
      ADD_FAILURE() << name << " opened";
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << name;
    }
  }
}

// What a reader may wait on for good is told apart by its name, without opening it.
TEST(Files, TellsPipesAndDevicesFromFilesAndFolders) {
  testing::TemporaryDirectory temporary;
  const fs::path folder = temporary.path();
  std::ofstream(folder / "tile.hgt", std::ios::binary) << "0123456789";
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink(folder / "pipe", folder / "link to pipe");
  for (const fs::path& path : {folder / "pipe", folder / "link to pipe", fs::path("/dev/null")}) {
    EXPECT_TRUE(isPipeOrDevice(path)) << path;
  }
  for (const fs::path& path : {folder / "tile.hgt", folder, folder / "absent"}) {
    EXPECT_FALSE(isPipeOrDevice(path)) << path;
  }
}

TEST(ReadOnlyFile, ReadsExactlyTheBufferOrSaysTheFileEndedEarly) {
  testing::TemporaryDirectory temporary;
  std::ofstream(temporary.path() / "tile.hgt", std::ios::binary) << "0123456789";
  ReadOnlyFile file(temporary.path() / "tile.hgt");
  std::vector<std::uint8_t> buffer(10);
  file.readExactly(buffer);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123456789");
  std::vector<std::uint8_t> larger(11);
  try {
    file.readExactly(larger);
    FAIL() << "an 11-byte read of a 10-byte file succeeded";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::io_error);
    EXPECT_EQ(error.path1(), temporary.path() / "tile.hgt");
  }
}

// Moving aside renames the entry itself (a link, not its target) to the first free
// name and never replaces what is there.
TEST(Files, MoveAsideTakesTheFirstFreeNameAndReplacesNothing) {
  testing::TemporaryDirectory temporary;
  const fs::path folder = temporary.path();
  std::ofstream(folder / "target") << "target";
  fs::create_symlink(folder / "target", folder / "N34W118.hgt");
  std::ofstream(folder / "N34W118.hgt.bad-X") << "earlier";
  EXPECT_EQ(moveAside(folder / "N34W118.hgt", ".bad-X"), folder / "N34W118.hgt.bad-X-2");
  EXPECT_TRUE(fs::is_symlink(folder / "N34W118.hgt.bad-X-2"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "N34W118.hgt")));
  EXPECT_EQ(contentOf(folder / "N34W118.hgt.bad-X"), std::vector<std::uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  EXPECT_EQ(moveAside(folder / "absent", ".bad-X"), std::nullopt);
}

}  // namespace
}  // namespace vantorel::files
