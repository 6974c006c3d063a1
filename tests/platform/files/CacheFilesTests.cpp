#include "platform/files/CacheFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/FileSizeLimit.h"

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

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> contentOf(const fs::path& file) {
  const memory::PageBuffer content = readWholeFile(file);
  return {content.begin(), content.end()};
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CacheFiles, CreatesNestedFoldersAndAcceptsExistingOnes) {
  testing::TemporaryDirectory temporary;
  const fs::path nested = temporary.path() / "a" / "b" / "c";
  EXPECT_TRUE(createDirectories(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(createDirectories(nested));
}

TEST(CacheFiles, CannotCreateAFolderBelowAFile) {
  testing::TemporaryDirectory temporary;
  std::ofstream(temporary.path() / "file") << "x";
  EXPECT_FALSE(createDirectories(temporary.path() / "file" / "sub"));
}

TEST(CacheFiles, WritesAndReadsBackTheWholeContent) {
  testing::TemporaryDirectory temporary;
  const fs::path file = temporary.path() / "N34W118.hgt";
  std::vector<std::uint8_t> content(300000);
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<std::uint8_t>(i * 7);
  }
  writeFileAtomically(file, bytesOf("old content"));
  writeFileAtomically(file, content);
  EXPECT_TRUE(fileExists(file));
  EXPECT_EQ(contentOf(file), content);
  EXPECT_EQ(namesIn(temporary.path()), std::vector<std::string>{"N34W118.hgt"});
}

TEST(CacheFiles, ReadsAnEmptyFile) {
  testing::TemporaryDirectory temporary;
  std::ofstream(temporary.path() / "empty.hgt");
  EXPECT_TRUE(readWholeFile(temporary.path() / "empty.hgt").empty());
}

TEST(CacheFiles, ReadFailuresCarryTheSystemError) {
  testing::TemporaryDirectory temporary;
  try {
    readWholeFile(temporary.path() / "absent.hgt");
    FAIL() << "reading a missing file succeeded";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(error.path1(), temporary.path() / "absent.hgt");
  }
  EXPECT_THROW(readWholeFile(temporary.path()), fs::filesystem_error);
}

TEST(CacheFiles, AWriteCutOffMidwayLeavesTheOldFileAndNoPartialOne) {
  testing::TemporaryDirectory temporary;
  const fs::path file = temporary.path() / "N34W118.hgt";
  writeFileAtomically(file, bytesOf("the previous, complete content"));
  {
    testing::FileSizeLimit limit(64 * 1024);
    EXPECT_THROW(writeFileAtomically(file, std::vector<std::uint8_t>(1024 * 1024, 7)), fs::filesystem_error);
  }
  EXPECT_EQ(contentOf(file), bytesOf("the previous, complete content"));
  EXPECT_EQ(namesIn(temporary.path()), std::vector<std::string>{"N34W118.hgt"});
}

TEST(CacheFiles, AWriteIntoAMissingFolderFails) {
  testing::TemporaryDirectory temporary;
  EXPECT_THROW(writeFileAtomically(temporary.path() / "absent" / "N34W118.hgt", bytesOf("x")),
               fs::filesystem_error);
}

}  // namespace
}  // namespace vantorel::files
