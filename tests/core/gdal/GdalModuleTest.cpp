// How the GDAL module is found and loaded: the build tree's module only for a
// program inside the build tree, the installed ones after it, every file tried named
// when none is there, and a file that is no module, or no module of ours, refused
// with the reason.

#include "core/gdal/GdalModule.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/platform/support/LocalHttpServer.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

TEST(GdalModuleCandidates, AreTheBuildTreesModuleOnlyForAProgramInsideTheBuildTree) {
  const fs::path build = "/work/tree/build/ci";
  const fs::path built = build / "modules" / gdalmodule::fileName;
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
        gdalmodule::candidates(c.programFolder, build, built, "../lib/vantorel", "/usr/lib/vantorel");
    std::vector<fs::path> expected;
    if (c.usesBuildTree) expected.push_back(built);
    expected.push_back(c.programFolder / "../lib/vantorel" / gdalmodule::fileName);
    expected.push_back(fs::path("/usr/lib/vantorel") / gdalmodule::fileName);
    EXPECT_EQ(found, expected);
  }
  // A build without a build tree of its own (as packaged) looks in the installation only.
  EXPECT_EQ(gdalmodule::candidates(build / "cli", "", "", "../lib/vantorel", "/usr/lib/vantorel").size(), 2u);
}

TEST(GdalModuleLoading, NamesEveryFileTriedWhenNoneIsThere) {
  const testing::TemporaryDirectory folder;
  const std::vector<fs::path> candidates{folder.path() / "a" / gdalmodule::fileName,
                                         folder.path() / "b" / gdalmodule::fileName};
  try {
    gdalmodule::load(candidates);
    FAIL() << "loaded a module from nowhere";
  } catch (const GdalModuleError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("missing"), std::string::npos) << text;
    EXPECT_NE(text.find(candidates[0].string()), std::string::npos) << text;
    EXPECT_NE(text.find(candidates[1].string()), std::string::npos) << text;
  }
}

TEST(GdalModuleLoading, RefusesAFileThatIsNoModuleOfOurs) {
  const testing::TemporaryDirectory folder;
  const fs::path text = folder.path() / gdalmodule::fileName;
  std::ofstream(text) << "not a shared object\n";
  EXPECT_THROW(
      {
        try {
          gdalmodule::load({text});
        } catch (const GdalModuleError& error) {
          EXPECT_NE(std::string(error.what()).find("could not be loaded"), std::string::npos) << error.what();
          throw;
        }
      },
      GdalModuleError);
  // A real shared object, but without the module's entry: the C math library this
  // test is linked with.
  Dl_info found{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &found), 0);
  const fs::path library = found.dli_fname;
  ASSERT_TRUE(fs::is_regular_file(library)) << library;
  try {
    gdalmodule::load({library});
    FAIL() << "took a library without the entry for the module";
  } catch (const GdalModuleError& error) {
    EXPECT_NE(std::string(error.what()).find("has no entry"), std::string::npos) << error.what();
  }
}

TEST(GdalModuleLoading, LoadsTheBuiltModuleTheFirstFoundAfterTheMissingOnes) {
  const testing::TemporaryDirectory folder;
  const GdalModule& loaded = gdalmodule::load({folder.path() / gdalmodule::fileName, VANTOREL_TEST_GDAL_MODULE});
  // The same module, kept for the process's life: loading it again gives the same functions.
  EXPECT_EQ(&gdalmodule::load({VANTOREL_TEST_GDAL_MODULE}), &loaded);
  // The program's own way to it finds the build tree's module from this test, which
  // runs inside the build tree, and keeps it.
  EXPECT_EQ(&gdalModule(), &loaded);
  EXPECT_EQ(&gdalModule(), &gdalModule());
  // It works: a zip archive's entries through GDAL.
  EXPECT_FALSE(loaded.zipEntries(folder.path() / "no-such.zip").has_value());
}

}  // namespace
}  // namespace vantorel
