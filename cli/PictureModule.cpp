#include "cli/PictureModule.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/modules/SharedModule.h"

namespace vantorel::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* moduleFileName = "vantorel-cli-picture.so";

// Never closed: Qt, once started, keeps threads and handlers of its own.
PicturePainter loadPainter(const std::vector<fs::path>& candidates) {
  const modules::SharedModuleEntry opened =
      modules::openSharedModule(candidates, picturePainterEntryName, "the picture module");
  PicturePainter painter;
  reinterpret_cast<PicturePainterEntry>(opened.address)(&painter);
  return painter;
}

}  // namespace

std::vector<fs::path> pictureModuleCandidates(const fs::path& programFolder, const fs::path& relativeInstallFolder,
                                              const fs::path& installFolder) {
  return {programFolder / moduleFileName, programFolder / relativeInstallFolder / moduleFileName,
          installFolder / moduleFileName};
}

PicturePainter modulePicturePainter(std::vector<fs::path> candidates) {
  struct Loaded {
    std::once_flag once;
    PicturePainter painter;
    std::string failure;
  };
  auto loaded = std::make_shared<Loaded>();
  return [loaded, candidates = std::move(candidates)](const PictureRequest& request) {
    std::call_once(loaded->once, [&] {
      try {
        loaded->painter = loadPainter(candidates);
      } catch (const std::exception& error) {
        loaded->failure = error.what();
      }
    });
    if (!loaded->painter) {
      throw std::runtime_error(loaded->failure);
    }
    return loaded->painter(request);
  };
}

}  // namespace vantorel::cli
