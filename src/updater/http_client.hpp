#pragma once
// The one HTTP layer of the updater, the usage pings and the feedback: blocking
// HTTPS requests through libsoup, made on the calling thread (a pool thread,
// never the window's). Redirects are not followed; certificates are checked
// against the system's store or the configured authority file.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvanta::updater {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent with `content_type` when set.
  std::optional<std::string> body;
  std::string content_type = "application/json";
};

struct HttpOptions {
  // How long the service may stay silent while connecting, sending or answering.
  std::chrono::seconds timeout{30};
  std::optional<std::filesystem::path> trusted_certificates;
};

// Unreachable: no answer began; Interrupted: the answer broke off.
enum class HttpFailureKind { InvalidAddress, Unreachable, TimedOut, Interrupted, Refused };

struct HttpFailure {
  HttpFailureKind kind;
  // What went wrong, without saying which service it was.
  std::string detail;
};

// A sentence for the user about a failed request to `service` ("the update service").
std::string describe_failure(const HttpFailure& failure, std::string_view service);

// Receives the answer's body a piece at a time; an error stops the transfer
// and becomes the request's failure (kind Refused).
using BodySink = std::function<std::expected<void, std::string>(std::string_view piece)>;

struct HttpStatus {
  unsigned code = 0;
  // The Content-Length the service announced, if any.
  std::optional<std::uint64_t> content_length;
};

// Sends the request and streams the body to `sink` (for any status).
std::expected<HttpStatus, HttpFailure> send(const HttpRequest& request, const HttpOptions& options,
                                            const BodySink& sink);

struct HttpResponse {
  unsigned status = 0;
  std::string body;
};

// `send` with the body collected in memory, refused beyond `max_body_bytes`.
std::expected<HttpResponse, HttpFailure> fetch(const HttpRequest& request, const HttpOptions& options,
                                               std::size_t max_body_bytes);

// The value escaped for a query string (RFC 3986 unreserved characters kept).
std::string query_escape(std::string_view value);

}  // namespace quorvanta::updater
