#include "platform/http/HttpModule.h"

#include <mutex>
#include <string>
#include <utility>

#include "platform/modules/SharedModule.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace httpmodule {

namespace {

class LoadingHttpClient final : public HttpClient {
 public:
  explicit LoadingHttpClient(std::vector<fs::path> candidates) : candidates_(std::move(candidates)) {}

  HttpResponse get(const std::string& url) override { return module().get(url); }
  HttpResponse get(const std::string& url, const HttpTransferControl& control) override {
    return module().get(url, control);
  }

 private:
  // Never closed: libcurl's global state and the client's idle connections live as
  // long as the process.
  HttpClient& module() {
    std::call_once(once_, [this] {
      try {
        const modules::SharedModuleEntry opened = modules::openSharedModule(candidates_, entryName, "the HTTP module");
        loaded_ = reinterpret_cast<Entry>(opened.address)(interfaceVersion);
        if (loaded_ == nullptr) {
          failure_ = "the HTTP module " + opened.file.string() + " belongs to another build of the program";
        }
      } catch (const modules::SharedModuleError& error) {
        failure_ = error.what();
      }
    });
    if (loaded_ == nullptr) {
      throw HttpTransportError(failure_);
    }
    return *loaded_;
  }

  const std::vector<fs::path> candidates_;
  std::once_flag once_;
  HttpClient* loaded_ = nullptr;
  std::string failure_;
};

}  // namespace

std::shared_ptr<HttpClient> makeLoadingClient(std::vector<fs::path> candidates) {
  return std::make_shared<LoadingHttpClient>(std::move(candidates));
}

}  // namespace httpmodule

std::shared_ptr<HttpClient> sharedHttpClient() {
  static const std::shared_ptr<HttpClient> client = httpmodule::makeLoadingClient(modules::moduleCandidates(
      httpmodule::fileName, modules::runningProgramFolder(), VANTOREL_HTTP_MODULE_BUILD_TREE,
      VANTOREL_HTTP_MODULE_BUILD_PATH, VANTOREL_HTTP_MODULE_RELATIVE_DIR, VANTOREL_HTTP_MODULE_INSTALL_DIR));
  return client;
}

}  // namespace vantorel
