// How the GDAL module is loaded: every file tried named when none is there, a file
// that is no module, or no module of ours, refused with the reason.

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
