#include "platform/http/CurlHttpClient.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tasks/Cancellation.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/RefusingPort.h"
#include "tests/platform/support/TileData.h"

namespace vantorel {
namespace {

using testing::LocalHttpServer;
using testing::ScriptedResponse;

CurlHttpClient::Options quickOptions() {
  CurlHttpClient::Options options;
  options.connectTimeout = std::chrono::seconds(5);
  options.idleTimeout = std::chrono::seconds(1);
  return options;
}

HttpTransferControl under(const HttpRequestLimits& limits) {
  HttpTransferControl control;
  control.limits = limits;
  return control;
}

std::string transportErrorOf(HttpClient& client, const std::string& url, const HttpRequestLimits& limits = {}) {
  try {
    client.get(url, under(limits));
  } catch (const HttpTransportError& error) {
    return error.what();
  }
  ADD_FAILURE() << "GET " << url << " did not fail";
  return {};
}

TEST(CurlHttpClient, ReturnsTheBodyByteForByte) {
  LocalHttpServer server;
  std::string body("\x00\x01\xff binary \x1f\x8b", 14);
  server.respond("/N34/N34W118.hgt.gz", {200, body});
  CurlHttpClient client(quickOptions());
  const HttpResponse response = client.get(server.baseURL() + "N34/N34W118.hgt.gz");
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(testing::asString(response.body), body);
}

class CurlHttpClientStatus : public ::testing::TestWithParam<int> {};

TEST_P(CurlHttpClientStatus, ReportsTheStatusWithoutFailing) {
  LocalHttpServer server;
  server.respond("/tile", {GetParam(), "answer"});
  CurlHttpClient client(quickOptions());
  EXPECT_EQ(client.get(server.baseURL() + "tile").statusCode, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Codes, CurlHttpClientStatus, ::testing::Values(200, 204, 206, 403, 404, 500, 503));

// The tile decoder must see the gzip file as the server sent it, so the client
// neither offers nor undoes a content encoding.
TEST(CurlHttpClient, LeavesAContentEncodingInPlaceAndSaysWhoItIs) {
  LocalHttpServer server;
  const std::vector<std::uint8_t> gzip = testing::gzipCompress(testing::makeUniformHgtBytes(5, 10));
  server.respond("/tile", {200, testing::asString(gzip), ScriptedResponse::Behaviour::normal,
                           {{"Content-Encoding", "gzip"}}});
  CurlHttpClient client(quickOptions());
  EXPECT_EQ(client.get(server.baseURL() + "tile").body, gzip);

  const auto headers = server.lastRequestHeaders();
  EXPECT_EQ(headers.count("Accept-Encoding"), 0u);
  ASSERT_EQ(headers.count("User-Agent"), 1u);
  EXPECT_EQ(headers.find("User-Agent")->second, CurlHttpClient::defaultUserAgent());
  EXPECT_EQ(CurlHttpClient::defaultUserAgent().rfind("Vantorel/", 0), 0u);
}

TEST(CurlHttpClient, AStalledServerFailsAfterTheIdleTimeout) {
  LocalHttpServer server;
  server.respond("/tile", {200, "never sent", ScriptedResponse::Behaviour::stall});
  CurlHttpClient client(quickOptions());
  EXPECT_NE(transportErrorOf(client, server.baseURL() + "tile").find("too slow"), std::string::npos);
}

TEST(CurlHttpClient, AConnectionClosedMidBodyFails) {
  LocalHttpServer server;
  server.respond("/tile", {200, std::string(5000, 'x'), ScriptedResponse::Behaviour::closeMidBody});
  CurlHttpClient client(quickOptions());
  EXPECT_FALSE(transportErrorOf(client, server.baseURL() + "tile").empty());
}

// A hostile or broken server must not hold a download for days or fill the memory:
// each limit of the request ends it, and says which one did.
struct LimitCase {
  const char* name;
  ScriptedResponse response;
  HttpRequestLimits limits;
  HttpTransportError::Limit limit;  // none: the whole body arrives

  friend void PrintTo(const LimitCase& limitCase, std::ostream* out) { *out << limitCase.name; }
};

class CurlHttpClientLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CurlHttpClientLimits, EndTheRequestOrLetTheBodyThrough) {
  LocalHttpServer server;
  server.respond("/tile", GetParam().response);
  // An idle time-out past every limit of the table, so that each ends by its own.
  CurlHttpClient::Options options = quickOptions();
  options.idleTimeout = std::chrono::seconds(5);
  CurlHttpClient client(options);
  try {
    const HttpResponse response =
        client.get(server.baseURL() + "tile", under(GetParam().limits));
    EXPECT_EQ(GetParam().limit, HttpTransportError::Limit::none) << "the request should have failed";
    EXPECT_EQ(testing::asString(response.body), GetParam().response.body);
  } catch (const HttpTransportError& error) {
    EXPECT_EQ(error.limit(), GetParam().limit) << error.what();
    EXPECT_NE(GetParam().limit, HttpTransportError::Limit::none) << error.what();
  }
}

HttpRequestLimits bodyCap(std::uint64_t bytes) { return {.maximumBodyBytes = bytes}; }
HttpRequestLimits deadline(std::chrono::milliseconds time) { return {.deadline = time}; }
HttpRequestLimits minimumSpeed(std::uint64_t bytesPerSecond, std::chrono::milliseconds window) {
  return {.minimumSpeed = HttpRequestLimits::MinimumSpeed{bytesPerSecond, window}};
}

using Behaviour = ScriptedResponse::Behaviour;
using Limit = HttpTransportError::Limit;
using std::chrono_literals::operator""ms;

INSTANTIATE_TEST_SUITE_P(
    Cases, CurlHttpClientLimits,
    ::testing::Values(
        LimitCase{"endlessBody", {200, "", Behaviour::endless}, bodyCap(4 << 20), Limit::maximumBodyBytes},
        LimitCase{"announcedPastTheCap", {200, std::string(2000, 'x')}, bodyCap(1999), Limit::maximumBodyBytes},
        LimitCase{"exactlyTheCap", {200, std::string(2000, 'x')}, bodyCap(2000), Limit::none},
        LimitCase{"unannouncedExactlyTheCap", {200, "trickled", Behaviour::trickle}, bodyCap(8), Limit::none},
        LimitCase{"trickleUnderAShortDeadline", {200, std::string(1000, 'x'), Behaviour::trickle}, deadline(300ms),
                  Limit::deadline},
        LimitCase{"silentPastTheDeadline", {200, "never sent", Behaviour::stall}, deadline(700ms), Limit::deadline},
        LimitCase{"silentBelowTheMinimumSpeed", {200, "never sent", Behaviour::stallAfterHeaders},
                  minimumSpeed(1, 700ms), Limit::minimumSpeed},
        LimitCase{"trickleBelowTheMinimumSpeed", {200, std::string(1000, 'x'), Behaviour::trickle},
                  minimumSpeed(1024, 500ms), Limit::minimumSpeed},
        LimitCase{"fastEnoughWithinTheDeadline", {200, std::string(100000, 'x')},
                  {.deadline = 20000ms, .minimumSpeed = HttpRequestLimits::MinimumSpeed{1024, 500ms},
                   .maximumBodyBytes = 100000},
                  Limit::none}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurlHttpClient, ARefusedConnectionFailsWithLibcurlsText) {
  const testing::RefusingPort refusing;

  CurlHttpClient client(quickOptions());
  const std::string text = transportErrorOf(client, refusing.baseURL() + "tile");
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
}

TEST(CurlHttpClient, RefusesSchemesOtherThanHttp) {
  CurlHttpClient client(quickOptions());
  EXPECT_FALSE(transportErrorOf(client, "file:///etc/hostname").empty());
}

class CurlHttpClientTls : public ::testing::Test {
 protected:
  testing::TemporaryDirectory folder;
  testing::TestCertificates certificates = testing::TestCertificates::create(folder.path());
  LocalHttpServer server{certificates.serverCertificate, certificates.serverKey};

  CurlHttpClient::Options trusting(const std::optional<std::filesystem::path>& caFile) {
    CurlHttpClient::Options options = quickOptions();
    options.caFile = caFile;
    return options;
  }
};

TEST_F(CurlHttpClientTls, SucceedsWhenTrustingTheServersAuthority) {
  server.respond("/tile", {200, "over TLS"});
  CurlHttpClient client(trusting(certificates.caCertificate));
  const HttpResponse response = client.get(server.baseURL() + "tile");
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(testing::asString(response.body), "over TLS");
}

// Once a download is on HTTPS, a redirect must not take it to plain HTTP, where
// anybody on the way could answer in the server's name.
TEST_F(CurlHttpClientTls, FollowsRedirectsToHttpsButNotToHttp) {
  LocalHttpServer plain;
  plain.respond("/tile", {200, "in the clear"});
  server.respond("/to-http", {302, "", Behaviour::normal, {{"Location", plain.baseURL() + "tile"}}});
  server.respond("/to-https", {302, "", Behaviour::normal, {{"Location", server.baseURL() + "tile"}}});
  server.respond("/tile", {200, "over TLS"});
  CurlHttpClient client(trusting(certificates.caCertificate));

  EXPECT_EQ(testing::asString(client.get(server.baseURL() + "to-https").body), "over TLS");
  EXPECT_EQ(transportErrorOf(client, server.baseURL() + "to-http"),
            "refused to follow a redirect from HTTPS to " + plain.baseURL() + "tile, which is not encrypted");
  EXPECT_EQ(plain.requestCount("/tile"), 0);

  // A download that began in the clear may still be redirected within HTTP.
  plain.respond("/moved", {301, "", Behaviour::normal, {{"Location", plain.baseURL() + "tile"}}});
  EXPECT_EQ(testing::asString(client.get(plain.baseURL() + "moved").body), "in the clear");
}

TEST_F(CurlHttpClientTls, FailsAgainstAnUntrustedCertificate) {
  server.respond("/tile", {200, "over TLS"});
  CurlHttpClient otherAuthority(trusting(certificates.otherCaCertificate));
  EXPECT_FALSE(transportErrorOf(otherAuthority, server.baseURL() + "tile").empty());
  CurlHttpClient systemStore(trusting(std::nullopt));
  EXPECT_FALSE(transportErrorOf(systemStore, server.baseURL() + "tile").empty());
  EXPECT_EQ(server.requestCount("/tile"), 0);
}

// ---------------------------------------------------------------- a transfer under control

TEST(CurlHttpClientTransfer, ReportsTheBodysBytesAgainstItsAnnouncedSize) {
  LocalHttpServer server;
  const std::string body(300000, 'x');
  server.respond("/tile", {200, body});
  CurlHttpClient client(quickOptions());
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
  HttpTransferControl control;
  control.onProgress = [&reports](std::uint64_t received, std::optional<std::uint64_t> total) {
    reports.emplace_back(received, total);
  };
  EXPECT_EQ(client.get(server.baseURL() + "tile", control).body.size(), body.size());
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{300000}, std::optional<std::uint64_t>(300000)));
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
}

// However far the answer got, a cancelled request ends without waiting for the
// server: the idle time-out is far off, so only the cancellation can end it.
class CurlHttpClientCancellation : public ::testing::TestWithParam<ScriptedResponse::Behaviour> {};

TEST_P(CurlHttpClientCancellation, AbandonsTheRequest) {
  LocalHttpServer server;
  server.respond("/tile", {200, std::string(200000, 'x'), GetParam()});
  CurlHttpClient::Options patient = quickOptions();
  patient.idleTimeout = std::chrono::seconds(600);
  CurlHttpClient client(patient);
  std::atomic<bool> cancelled{false};
  HttpTransferControl control;
  control.isCancelled = [&cancelled] { return cancelled.load(); };
  auto request = std::async(std::launch::async, [&] { return client.get(server.baseURL() + "tile", control); });
  server.waitForRequests(1);
  cancelled = true;
  EXPECT_THROW(request.get(), tasks::OperationCancelled);
}

INSTANTIATE_TEST_SUITE_P(Answers, CurlHttpClientCancellation,
                         ::testing::Values(ScriptedResponse::Behaviour::stall,
                                           ScriptedResponse::Behaviour::stallAfterHeaders,
                                           ScriptedResponse::Behaviour::pauseMidBody));

// A client that cannot watch its transfers still keeps to the control before and
// after one.
class PlainClient : public HttpClient {
 public:
  using HttpClient::get;
  HttpResponse get(const std::string&) override {
    ++requests;
    return HttpResponse{200, {1, 2, 3}};
  }
  int requests = 0;
};

TEST(HttpClientTransfer, APlainClientChecksBeforeAndReportsTheWholeBody) {
  PlainClient client;
  std::optional<std::uint64_t> reported;
  HttpTransferControl control;
  control.onProgress = [&reported](std::uint64_t received, std::optional<std::uint64_t>) { reported = received; };
  EXPECT_EQ(client.get("http://tiles.test/a", control).body.size(), 3u);
  EXPECT_EQ(reported, 3u);

  control.isCancelled = [] { return true; };
  EXPECT_THROW(client.get("http://tiles.test/b", control), tasks::OperationCancelled);
  EXPECT_EQ(client.requests, 1) << "no request once cancelled";
}

TEST(CurlHttpClient, SharedIsOneClient) {
  EXPECT_NE(CurlHttpClient::shared(), nullptr);
  EXPECT_EQ(CurlHttpClient::shared(), CurlHttpClient::shared());
}

}  // namespace
}  // namespace vantorel
