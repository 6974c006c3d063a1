#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace httplib {
class Server;
}

namespace vantorel::testing {

// One scripted answer of the test server.
struct ScriptedResponse {
  enum class Behaviour {
    normal,        // status and body as given
    stall,         // accept the request and never answer (until the server stops)
    closeMidBody,  // announce twice the body's length, send the body, hang up
    stallAfterHeaders,  // send the status line and headers, then no byte of the body
    pauseMidBody,  // send the first half of the body, the rest once resumeBodies() is called
    endless,       // a body without a length that never ends: the body, again and again
    trickle,       // the body one byte every 20 ms (50 bytes a second), without a length
    hugeLength,    // announce a length of 2 GiB, then send the body again and again
  };
  ScriptedResponse(int status = 200, std::string body = {}, Behaviour behaviour = Behaviour::normal,
                   std::map<std::string, std::string> headers = {})
      : status(status), body(std::move(body)), behaviour(behaviour), headers(std::move(headers)) {}

  int status;
  std::string body;
  Behaviour behaviour;
  std::map<std::string, std::string> headers;
};

// An HTTP (or HTTPS) server on 127.0.0.1 with an ephemeral port, in this process,
// answering GETs from a script and counting requests per path. Paths without a
// script get 404.
class LocalHttpServer {
 public:
  LocalHttpServer();
  // HTTPS with the given PEM certificate chain and key.
  LocalHttpServer(const std::filesystem::path& certificate, const std::filesystem::path& privateKey);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:<port>/" (or https).
  std::string baseURL() const;
  void respond(const std::string& path, ScriptedResponse response);
  int requestCount(const std::string& path) const;
  int totalRequestCount() const;
  // Blocks until at least `count` requests have arrived in all.
  void waitForRequests(int count) const;
  // The most requests that were being answered at one time.
  int mostConcurrentRequests() const;
  // Headers of the latest request (names as sent).
  std::multimap<std::string, std::string> lastRequestHeaders() const;

  // While held, every request waits before it is answered (lets concurrent clients
  // pile up behind one request).
  void holdAnswers();
  void releaseAnswers();
  // Lets every pauseMidBody answer send the rest of its body, now and from now on.
  void resumeBodies();

 private:
  void start();
  bool isStopping() const;

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool holding_ = false;
  bool bodiesResumed_ = false;
  int concurrentRequests_ = 0;
  int mostConcurrentRequests_ = 0;
  std::map<std::string, ScriptedResponse> script_;
  std::map<std::string, int> counts_;
  std::multimap<std::string, std::string> lastHeaders_;
};

// A fresh folder under the temporary folder, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A certificate authority and a server certificate for 127.0.0.1 signed by it, and
// a second, unrelated authority, made with the openssl tool into `directory`.
struct TestCertificates {
  std::filesystem::path caCertificate;
  std::filesystem::path otherCaCertificate;
  std::filesystem::path serverCertificate;
  std::filesystem::path serverKey;

  // Throws std::runtime_error when openssl fails.
  static TestCertificates create(const std::filesystem::path& directory);
};

}  // namespace vantorel::testing
