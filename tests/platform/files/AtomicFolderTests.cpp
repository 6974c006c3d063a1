/*
 * Checks that a folder built through AtomicFolder appears under its name whole or not at all. The
 * tests write files into an object made for `site` inside a temporary parent, commit it or let it
 * go, and then compare the names left in the parent and the texts in the folder. The predicate
 * handed to commit() decides about an entry already under the name: true keeps it, false has it
 * replaced. Further tests let threads race for one name, kill a child process mid-write and clean
 * up what it left, and ask for a folder in a missing parent.
 */
#include "platform/files/AtomicFolder.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/support/LocalHttpServer.h"
#include "tests/support/FolderContents.h"

namespace vantorel::files {
namespace {

namespace fs = std::filesystem;

using testing::namesIn;
using testing::textOf;

class AtomicFolderTest : public ::testing::Test {
 protected:
  // Made anew for each test, so that a listing of the whole parent shows only what that test and
  // its writers left.
  testing::TemporaryDirectory parent;
  fs::path destination() const { return parent.path() / "site"; }

  // An earlier writer's folder under the name.
  void placeOld() {
    AtomicFolder old(destination());
    old.write("a.txt", "old a");
    // A name the later writer does not write: if the two folders were merged instead of replaced,
    // it would show in the listing.
    old.write("old-only.txt", "old");
    // A fatal assertion leaves only this helper; the calling test would go on without an old
    // folder.
    ASSERT_EQ(old.commit([](const fs::path&) { return false; }), AtomicFolder::Outcome::placed);
  }
};

TEST_F(AtomicFolderTest, AppearsWholeOnlyAtTheCommit) {
  AtomicFolder folder(destination());
  folder.write("a.txt", "first");
  // The length is needed because the literal starts with a NUL: built from the pointer alone, the
  // string would be empty.
  folder.write("b.bin", std::string("\0\1\2", 3));
  EXPECT_FALSE(fs::exists(destination())) << "nothing under the name before the commit";
  ASSERT_EQ(namesIn(parent.path()).size(), 1u);
  // rfind() limited to position 0 can match only at the start, so a result of 0 means the name
  // begins with this prefix. The rest of the name is left open.
  EXPECT_EQ(namesIn(parent.path()).front().rfind(".site.partial-", 0), 0u) << namesIn(parent.path()).front();
  EXPECT_EQ(textOf(folder.pathOf("a.txt")), "first") << "files are written into the hidden folder";

  EXPECT_EQ(folder.commit([](const fs::path&) { return false; }), AtomicFolder::Outcome::placed);
  EXPECT_EQ(namesIn(parent.path()), std::vector<std::string>{"site"});
  EXPECT_EQ(namesIn(destination()), (std::vector<std::string>{"a.txt", "b.bin"}));
  EXPECT_EQ(textOf(destination() / "b.bin"), std::string("\0\1\2", 3));
}

TEST_F(AtomicFolderTest, AFolderNeverCommittedLeavesNothing) {
  {
    // Destroyed at the end of the scope without a commit, so the destructor has to remove the
    // hidden folder together with the file in it.
    AtomicFolder folder(destination());
    folder.write("a.txt", "lost");
  }
  EXPECT_TRUE(namesIn(parent.path()).empty());
}

TEST_F(AtomicFolderTest, AnEarlierFolderIsKeptOrReplacedWhole) {
  placeOld();
  {
    AtomicFolder same(destination());
    same.write("a.txt", "new a");
    fs::path judged;
    // Catches the path it is asked about, to show that the predicate judges the folder standing at
    // the destination and not the new hidden one.
    EXPECT_EQ(same.commit([&judged](const fs::path& existing) {
                judged = existing;
                return true;
              }),
              AtomicFolder::Outcome::keptExisting);
    EXPECT_EQ(judged, destination());
  }
  // Looked at after the scope, when the writer that gave way is destroyed too and its hidden
  // folder must be gone.
  EXPECT_EQ(namesIn(parent.path()), std::vector<std::string>{"site"});
  EXPECT_EQ(textOf(destination() / "a.txt"), "old a");

  {
    AtomicFolder other(destination());
    other.write("a.txt", "new a");
    EXPECT_EQ(other.commit([](const fs::path&) { return false; }), AtomicFolder::Outcome::placed);
  }
  EXPECT_EQ(namesIn(parent.path()), std::vector<std::string>{"site"}) << "the replaced folder is gone";
  EXPECT_EQ(namesIn(destination()), std::vector<std::string>{"a.txt"}) << "nothing of the old folder stays";
  EXPECT_EQ(textOf(destination() / "a.txt"), "new a");
}

TEST_F(AtomicFolderTest, AFileInTheWayIsReplacedToo) {
  std::ofstream(destination()) << "not a folder";
  AtomicFolder folder(destination());
  folder.write("a.txt", "new");
  EXPECT_EQ(folder.commit([](const fs::path&) { return false; }), AtomicFolder::Outcome::placed);
  EXPECT_EQ(textOf(destination() / "a.txt"), "new");
  EXPECT_EQ(namesIn(parent.path()), std::vector<std::string>{"site"});
}

// Writers racing for one name, each replacing whatever stands there: one of them
// wins whole, never a mixture of two, and nobody's hidden folder is left.
TEST_F(AtomicFolderTest, RacingWritersLeaveOneWholeFolder) {
  constexpr int writerCount = 8;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int writer = 0; writer < writerCount; ++writer) {
    // `writer` is captured by value because the loop goes on changing it; the references stay
    // valid because the threads are joined before the test returns.
    writers.emplace_back([&, writer] {
      try {
        AtomicFolder folder(destination());
        for (const char* name : {"a", "b", "c"}) folder.write(name, std::to_string(writer));
        folder.commit([](const fs::path&) { return false; });
      } catch (const fs::filesystem_error&) {
        // Given up after rounds of others replacing it: allowed, but never a mixture.
        failures.fetch_add(1);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_LT(failures.load(), writerCount);
  EXPECT_EQ(namesIn(parent.path()), std::vector<std::string>{"site"});
  ASSERT_EQ(namesIn(destination()), (std::vector<std::string>{"a", "b", "c"}));
  // Every file holds its writer's number and a set drops duplicates: three files of writer 3 give
  // {"3"}, size 1, while files of writers 3 and 5 together would give size 2.
  const std::set<std::string> contents{textOf(destination() / "a"), textOf(destination() / "b"),
                                       textOf(destination() / "c")};
  EXPECT_EQ(contents.size(), 1u) << "the files of one writer alone";
}

// A writer killed mid-write leaves only its hidden folder, which is no folder under
// the name and goes once it is old.
TEST_F(AtomicFolderTest, AKilledWriterLeavesOnlyAHiddenFolderThatGoesOnceStale) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL ends the child without running destructors, neither this object's nor those of the
    // fixture that fork() copied, so the hidden folder stays for the parent process to find.
    AtomicFolder folder(destination());
    folder.write("a.txt", "half of the work");
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Shows that the child was ended by a signal; an ordinary exit, as after an exception, fails the
  // test here.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(fs::exists(destination()));
  const std::vector<std::string> left = namesIn(parent.path());
  ASSERT_EQ(left.size(), 1u);
  const fs::path hidden = parent.path() / left.front();

  // A user's own folders that merely look alike stay, and so does a fresh leftover.
  for (const char* name : {".notes.partial-draft", "site.partial-host-1-2", ".x.replaced-host-12"}) {
    // The first name ends in no numbers, the second has no leading dot, and the third ends in a
    // single number.
    fs::create_directory(parent.path() / name);
  }
  removeStaleFolders(parent.path(), std::chrono::hours(24));
  EXPECT_TRUE(fs::exists(hidden)) << "a fresh hidden folder may still be being written";

  // 2 * 86400 seconds are 48 hours, twice the age limit given below.
  const timespec twoDaysAgo{::time(nullptr) - 2 * 86400, 0};
  for (const std::string& name : namesIn(parent.path())) {
    const timespec times[2] = {twoDaysAgo, twoDaysAgo};
    // Ages the hidden folder and the lookalikes alike, so that only their names can explain which
    // of them stay.
    ASSERT_EQ(::utimensat(AT_FDCWD, (parent.path() / name).c_str(), times, 0), 0);
  }
  removeStaleFolders(parent.path(), std::chrono::hours(24));
  EXPECT_EQ(namesIn(parent.path()),
            (std::vector<std::string>{".notes.partial-draft", ".x.replaced-host-12", "site.partial-host-1-2"}));
}

TEST_F(AtomicFolderTest, AMissingParentIsNamedAtOnce) {
  try {
    AtomicFolder folder(parent.path() / "missing" / "site");
    FAIL() << "made a folder in a missing parent";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    // The path in the error is the destination the caller asked for, not the hidden folder's name.
    EXPECT_EQ(error.path1(), parent.path() / "missing" / "site");
  }
}

}  // namespace
}  // namespace vantorel::files
