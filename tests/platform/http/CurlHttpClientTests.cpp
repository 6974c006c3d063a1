#include "platform/http/CurlHttpClient.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/platform/support/LocalHttpServer.h"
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

std::string transportErrorOf(HttpClient& client, const std::string& url) {
  try {
    client.get(url);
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

TEST(CurlHttpClient, ARefusedConnectionFailsWithLibcurlsText) {
  // A bound socket that does not listen: its port refuses connections.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  CurlHttpClient client(quickOptions());
  const std::string text = transportErrorOf(client, "http://127.0.0.1:" + std::to_string(port) + "/tile");
  ::close(socket);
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

TEST_F(CurlHttpClientTls, FailsAgainstAnUntrustedCertificate) {
  server.respond("/tile", {200, "over TLS"});
  CurlHttpClient otherAuthority(trusting(certificates.otherCaCertificate));
  EXPECT_FALSE(transportErrorOf(otherAuthority, server.baseURL() + "tile").empty());
  CurlHttpClient systemStore(trusting(std::nullopt));
  EXPECT_FALSE(transportErrorOf(systemStore, server.baseURL() + "tile").empty());
  EXPECT_EQ(server.requestCount("/tile"), 0);
}

TEST(CurlHttpClient, SharedIsOneClient) {
  EXPECT_NE(CurlHttpClient::shared(), nullptr);
  EXPECT_EQ(CurlHttpClient::shared(), CurlHttpClient::shared());
}

}  // namespace
}  // namespace vantorel
