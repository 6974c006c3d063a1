#include "tests/platform/support/LocalHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <httplib.h>
#include <stdlib.h>

namespace vantorel::testing {

namespace fs = std::filesystem;

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") { start(); }

LocalHttpServer::LocalHttpServer(const fs::path& certificate, const fs::path& privateKey)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), privateKey.c_str())), scheme_("https") {
  if (!server_->is_valid()) {
    throw std::runtime_error("cannot set up the TLS test server");
  }
  start();
}

void LocalHttpServer::start() {
  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    ScriptedResponse answer;
    answer.status = 404;
    // Counts the request as being answered until the handler returns (the body of
    // a content provider is sent after it; near enough for a count of overlaps).
    struct InFlight {
      LocalHttpServer& server;
      explicit InFlight(LocalHttpServer& s) : server(s) {
        std::lock_guard lock(server.mutex_);
        ++server.concurrentRequests_;
        server.mostConcurrentRequests_ = std::max(server.mostConcurrentRequests_, server.concurrentRequests_);
      }
      ~InFlight() {
        std::lock_guard lock(server.mutex_);
        --server.concurrentRequests_;
      }
    } inFlight(*this);
    {
      std::unique_lock lock(mutex_);
      ++counts_[request.path];
      changed_.notify_all();
      lastHeaders_.clear();
      for (const auto& [name, value] : request.headers) {
        lastHeaders_.emplace(name, value);
      }
      if (const auto found = script_.find(request.path); found != script_.end()) {
        answer = found->second;
      }
      changed_.wait(lock, [this] { return !holding_ || stopping_; });
      if (answer.behaviour == ScriptedResponse::Behaviour::stall) {
        changed_.wait(lock, [this] { return stopping_; });
        return;
      }
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
      response.set_header(name, value);
    }
    if (answer.behaviour == ScriptedResponse::Behaviour::closeMidBody) {
      const std::string body = answer.body;
      response.set_content_provider(body.size() * 2, "application/octet-stream",
                                    [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset >= body.size()) {
                                        return false;  // hang up with half the promised bytes sent
                                      }
                                      sink.write(body.data(), body.size());
                                      return true;
                                    });
      return;
    }
    if (answer.behaviour == ScriptedResponse::Behaviour::pauseMidBody) {
      const std::string body = answer.body;
      response.set_content_provider(body.size(), "application/octet-stream",
                                    [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      const std::size_t half = body.size() / 2;
                                      if (offset < half) {
                                        sink.write(body.data(), half);
                                        return true;
                                      }
                                      std::unique_lock lock(mutex_);
                                      changed_.wait(lock, [this] { return bodiesResumed_ || stopping_; });
                                      if (stopping_) {
                                        return false;
                                      }
                                      lock.unlock();
                                      sink.write(body.data() + offset, body.size() - offset);
                                      return true;
                                    });
      return;
    }
    if (answer.behaviour == ScriptedResponse::Behaviour::stallAfterHeaders) {
      response.set_content_provider(answer.body.size(), "application/octet-stream",
                                    [this](std::size_t, std::size_t, httplib::DataSink&) {
                                      std::unique_lock lock(mutex_);
                                      changed_.wait(lock, [this] { return stopping_; });
                                      return false;
                                    });
      return;
    }
    if (answer.behaviour == ScriptedResponse::Behaviour::endless) {
      const std::string body = answer.body.empty() ? std::string(64 * 1024, '\0') : answer.body;
      response.set_chunked_content_provider("application/octet-stream",
                                            [this, body](std::size_t, httplib::DataSink& sink) {
                                              // Ends when the client hangs up (the write fails).
                                              return !isStopping() && sink.write(body.data(), body.size());
                                            });
      return;
    }
    if (answer.behaviour == ScriptedResponse::Behaviour::hugeLength) {
      const std::string body = answer.body.empty() ? std::string(64 * 1024, '\0') : answer.body;
      response.set_content_provider(std::size_t{2} << 30, "application/octet-stream",
                                    [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      // Ends when the client hangs up (the write fails).
                                      const std::size_t start = offset % body.size();
                                      return !isStopping() &&
                                             sink.write(body.data() + start, std::min(length, body.size() - start));
                                    });
      return;
    }
    if (answer.behaviour == ScriptedResponse::Behaviour::trickle) {
      const std::string body = answer.body;
      response.set_chunked_content_provider(
          "application/octet-stream", [this, body](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
              sink.done();
              return true;
            }
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; })) {
              return false;
            }
            lock.unlock();
            return sink.write(body.data() + offset, 1);
          });
      return;
    }
    response.set_content(answer.body, "application/octet-stream");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("cannot bind the test server to 127.0.0.1");
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Wait until the accept loop runs, so that stop() cannot overtake it.
  while (!server_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LocalHttpServer::~LocalHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  thread_.join();
}

bool LocalHttpServer::isStopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

std::string LocalHttpServer::baseURL() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/"; }

void LocalHttpServer::respond(const std::string& path, ScriptedResponse response) {
  std::lock_guard lock(mutex_);
  script_[path] = std::move(response);
}

int LocalHttpServer::requestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

int LocalHttpServer::totalRequestCount() const {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& entry : counts_) {
    total += entry.second;
  }
  return total;
}

void LocalHttpServer::waitForRequests(int count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this, count] {
    int total = 0;
    for (const auto& entry : counts_) {
      total += entry.second;
    }
    return total >= count || stopping_;
  });
}

int LocalHttpServer::mostConcurrentRequests() const {
  std::lock_guard lock(mutex_);
  return mostConcurrentRequests_;
}

void LocalHttpServer::resumeBodies() {
  {
    std::lock_guard lock(mutex_);
    bodiesResumed_ = true;
  }
  changed_.notify_all();
}

std::multimap<std::string, std::string> LocalHttpServer::lastRequestHeaders() const {
  std::lock_guard lock(mutex_);
  return lastHeaders_;
}

void LocalHttpServer::holdAnswers() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

void LocalHttpServer::releaseAnswers() {
  {
    std::lock_guard lock(mutex_);
    holding_ = false;
  }
  changed_.notify_all();
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "vantorel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code error;
  fs::remove_all(path_, error);
}

namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("openssl failed: " + command);
  }
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void makeAuthority(const fs::path& certificate, const fs::path& key, const std::string& name) {
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
      "' -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' -keyout " +
      quoted(key) + " -out " + quoted(certificate));
}

}  // namespace

TestCertificates TestCertificates::create(const fs::path& directory) {
  TestCertificates certificates;
  certificates.caCertificate = directory / "ca.pem";
  certificates.otherCaCertificate = directory / "other-ca.pem";
  certificates.serverCertificate = directory / "server.pem";
  certificates.serverKey = directory / "server.key";
  const fs::path caKey = directory / "ca.key";
  const fs::path request = directory / "server.csr";
  const fs::path extensions = directory / "server.ext";

  makeAuthority(certificates.caCertificate, caKey, "Vantorel Test CA");
  makeAuthority(certificates.otherCaCertificate, directory / "other-ca.key", "Unrelated Test CA");
  run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' -keyout " +
      quoted(certificates.serverKey) + " -out " + quoted(request));
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                            << "extendedKeyUsage=serverAuth\n";
  run("openssl x509 -req -days 2 -in " + quoted(request) + " -CA " + quoted(certificates.caCertificate) +
      " -CAkey " + quoted(caKey) + " -CAcreateserial -extfile " + quoted(extensions) + " -out " +
      quoted(certificates.serverCertificate));
  return certificates;
}

}  // namespace vantorel::testing
