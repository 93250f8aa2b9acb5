#include "claude/claude_input.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "support/process.hpp"

namespace quorvanta::claude {
namespace {

// Writes every byte; the error number of a failed write, or 0.
int write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> send_json(const ClaudeInput& input, const Json& value) {
  auto fd = input->lock();
  if (fd.was_poisoned()) return std::unexpected(std::string("Claude stdin lock poisoned"));
  if (const int error = write_whole(fd->get(), support::json::to_sorted_compact_text(value))) {
    return std::unexpected(
        fmt::format("failed to encode Claude message: {}", support::system_error_text(error)));
  }
  if (const int error = write_whole(fd->get(), "\n")) {
    return std::unexpected(
        fmt::format("failed to send Claude message: {}", support::system_error_text(error)));
  }
  return {};
}

Json user_message(const std::string& text) {
  const Json block = Json::object({{"text", text}, {"type", "text"}});
  return Json::object({
      {"message", Json::object({{"content", Json::array({block})}, {"role", "user"}})},
      {"type", "user"},
  });
}

Json control_request(const Json& body, const std::string& request_id) {
  return Json::object({{"request", body}, {"request_id", request_id}, {"type", "control_request"}});
}

std::expected<void, std::string> request_rate_limits(const ClaudeInput& input) {
  const Json body = Json::object({{"skip_behaviors", true}, {"subtype", "get_usage"}});
  return send_json(input, control_request(body, std::string(kRateLimitRequestId)));
}

}  // namespace quorvanta::claude
