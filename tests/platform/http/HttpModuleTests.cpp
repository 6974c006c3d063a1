// The HTTP module: a missing module fails every request with a transport error that
// names the files looked for, a module of another build refuses, and what the
// module's client throws reaches the caller by its type.

#include "platform/http/HttpModule.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/tasks/Cancellation.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/RefusingPort.h"
#include "tests/platform/support/TileData.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

using testing::LocalHttpServer;
using testing::ScriptedResponse;

// The module's client lives as long as the process: an answer that closes its
// connection leaves none open for the server to wait out when it stops.
ScriptedResponse closing(const std::string& body) {
  return {200, body, ScriptedResponse::Behaviour::normal, {{"Connection", "close"}}};
}

std::shared_ptr<HttpClient> builtModuleClient() {
  return httpmodule::makeLoadingClient({VANTOREL_TEST_HTTP_MODULE});
}

TEST(HttpModule, AMissingModuleFailsEveryRequestNamingTheFilesTried) {
  const testing::TemporaryDirectory folder;
  const std::vector<fs::path> candidates{folder.path() / "a" / httpmodule::fileName,
                                         folder.path() / "b" / httpmodule::fileName};
  const std::shared_ptr<HttpClient> client = httpmodule::makeLoadingClient(candidates);
  // Both overloads, and again after the first failure: the module is looked for once
  // and its absence reported each time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const bool controlled : {false, true}) {
      SCOPED_TRACE(controlled ? "under control" : "plain");
      try {
        if (controlled) {
          client->get("http://127.0.0.1:9/tile", HttpTransferControl{});
        } else {
          client->get("http://127.0.0.1:9/tile");
        }
        FAIL() << "a request without the module";
      } catch (const HttpTransportError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("the HTTP module is missing"), std::string::npos) << text;
        EXPECT_NE(text.find(candidates[0].string()), std::string::npos) << text;
        EXPECT_NE(text.find(candidates[1].string()), std::string::npos) << text;
        EXPECT_EQ(error.limit(), HttpTransportError::Limit::none);
      }
    }
  }
}

TEST(HttpModule, AModuleOfAnotherBuildRefuses) {
  void* opened = ::dlopen(VANTOREL_TEST_HTTP_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(opened, nullptr) << ::dlerror();
  const auto entry = reinterpret_cast<httpmodule::Entry>(::dlsym(opened, httpmodule::entryName));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(httpmodule::interfaceVersion + 1), nullptr);
  EXPECT_NE(entry(httpmodule::interfaceVersion), nullptr);
  EXPECT_EQ(entry(httpmodule::interfaceVersion), entry(httpmodule::interfaceVersion)) << "one client";
}

TEST(HttpModule, DownloadsThroughTheModulesClient) {
  LocalHttpServer server;
  const std::string body("\x00\x01\xff binary \x1f\x8b", 14);
  server.respond("/N34/N34W118.hgt.gz", closing(body));
  const std::shared_ptr<HttpClient> client = builtModuleClient();
  const HttpResponse response = client->get(server.baseURL() + "N34/N34W118.hgt.gz");
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(testing::asString(response.body), body);
  // The progress the caller watches is called back from inside the module.
  std::uint64_t reported = 0;
  HttpTransferControl control;
  control.onProgress = [&reported](std::uint64_t received, std::optional<std::uint64_t>) { reported = received; };
  EXPECT_EQ(client->get(server.baseURL() + "N34/N34W118.hgt.gz", control).body.size(), body.size());
  EXPECT_EQ(reported, body.size());
}

TEST(HttpModule, ATransportFailureInsideTheModuleIsCaughtByItsType) {
  const testing::RefusingPort refusing;
  const std::string url = refusing.baseURL() + "tile";

  const std::shared_ptr<HttpClient> client = builtModuleClient();
  try {
    client->get(url);
    ADD_FAILURE() << "a refused connection did not fail";
  } catch (const HttpTransportError& error) {
    EXPECT_NE(std::string(error.what()).find("127.0.0.1"), std::string::npos) << error.what();
  } catch (...) {
    ADD_FAILURE() << "the module's transport error was not caught as HttpTransportError";
  }
  // The limit that ended a request travels with the error.
  LocalHttpServer server;
  server.respond("/endless", {200, "", ScriptedResponse::Behaviour::endless});
  HttpTransferControl capped;
  capped.limits.maximumBodyBytes = 1 << 20;
  try {
    client->get(server.baseURL() + "endless", capped);
    ADD_FAILURE() << "an endless body went through";
  } catch (const HttpTransportError& error) {
    EXPECT_EQ(error.limit(), HttpTransportError::Limit::maximumBodyBytes) << error.what();
  }
}

TEST(HttpModule, ACancelledRequestInsideTheModuleIsCaughtByItsType) {
  LocalHttpServer server;
  server.respond("/tile", {200, "never sent", ScriptedResponse::Behaviour::stall});
  const std::shared_ptr<HttpClient> client = builtModuleClient();
  std::atomic<bool> cancelled{false};
  HttpTransferControl control;
  control.isCancelled = [&cancelled] { return cancelled.load(); };
  auto request = std::async(std::launch::async, [&] { return client->get(server.baseURL() + "tile", control); });
  server.waitForRequests(1);
  cancelled = true;
  EXPECT_THROW(request.get(), tasks::OperationCancelled);
}

TEST(HttpModule, TheSharedClientIsOneAndFindsTheBuildTreesModule) {
  ASSERT_NE(sharedHttpClient(), nullptr);
  EXPECT_EQ(sharedHttpClient(), sharedHttpClient());
  LocalHttpServer server;
  server.respond("/tile", closing("tile"));
  EXPECT_EQ(testing::asString(sharedHttpClient()->get(server.baseURL() + "tile").body), "tile");
}

}  // namespace
}  // namespace vantorel
