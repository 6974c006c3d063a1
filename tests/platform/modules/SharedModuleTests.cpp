// Where the program's modules are looked for: the build tree's module only for a
// program inside the build tree, the installed ones after it.

#include "platform/modules/SharedModule.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::modules {
namespace {

namespace fs = std::filesystem;

TEST(ModuleCandidates, AreTheBuildTreesModuleOnlyForAProgramInsideTheBuildTree) {
  const fs::path fileName = "vantorel-some.so";
  const fs::path build = "/work/tree/build/ci";
  const fs::path built = build / "modules" / fileName;
  struct Case {
    const char* name;
    fs::path programFolder;
    bool usesBuildTree;
  };
  const Case cases[] = {
      {"program in the build tree", build / "cli", true},
      {"program at the build tree's top", build, true},
      {"installed program", "/usr/bin", false},
      {"program in a sibling whose name starts alike", "/work/tree/build/ci-other/cli", false},
      {"program above the build tree", "/work/tree/build", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<fs::path> found =
        moduleCandidates(fileName, c.programFolder, build, built, "../lib/vantorel", "/usr/lib/vantorel");
    std::vector<fs::path> expected;
    if (c.usesBuildTree) expected.push_back(built);
    expected.push_back(c.programFolder / "../lib/vantorel" / fileName);
    expected.push_back(fs::path("/usr/lib/vantorel") / fileName);
    EXPECT_EQ(found, expected);
  }
  // A build without a build tree of its own (as packaged) looks in the installation only.
  EXPECT_EQ(moduleCandidates(fileName, build / "cli", "", "", "../lib/vantorel", "/usr/lib/vantorel").size(), 2u);
}

TEST(ModuleCandidates, TheRunningProgramsFolderHoldsThisTest) {
  EXPECT_TRUE(fs::is_directory(runningProgramFolder())) << runningProgramFolder();
}

}  // namespace
}  // namespace vantorel::modules
