#pragma once
// A small HTTPS server on 127.0.0.1 for tests of the program's outbound
// requests. It makes its own certificate authority and a certificate for
// 127.0.0.1 when it starts, writes the authority's certificate to a PEM file
// the client can trust, and answers each request from a handler, one
// connection at a time, on a thread of its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvanta::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct CannedResponse {
  unsigned status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Announce this length instead of the body's (a larger one makes a truncated answer).
  std::optional<std::uint64_t> announced_length;
  // Send nothing at all and keep the connection open until the server stops.
  bool stall = false;
  // More header lines, as sent ("Set-Cookie", "a=b; Path=/").
  std::vector<std::pair<std::string, std::string>> headers;
};

class HttpsTestServer {
 public:
  using Handler = std::function<CannedResponse(const ReceivedRequest&)>;

  // `certificate_directory` receives "authority.pem".
  HttpsTestServer(const std::filesystem::path& certificate_directory, Handler handler);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // "https://127.0.0.1:<port>"
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] const std::filesystem::path& authority_file() const { return authority_file_; }
  // Requests read so far, and TCP connections accepted so far.
  [[nodiscard]] std::vector<ReceivedRequest> requests() const;
  [[nodiscard]] int connections() const { return connections_.load(); }

 private:
  void serve();
  void answer(void* connection);

  Handler handler_;
  std::filesystem::path authority_file_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// A TCP port on 127.0.0.1 on which nothing listens (for "unreachable").
std::uint16_t closed_local_port();

}  // namespace quorvanta::testing
