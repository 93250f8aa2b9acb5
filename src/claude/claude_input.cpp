#include "claude/claude_input.hpp"

#include <fmt/format.h>

#include "support/files.hpp"
#include "support/process.hpp"

namespace quorvanta::claude {
std::expected<void, std::string> send_json(const ClaudeInput& input, const Json& value) {
  auto fd = input->lock();
  if (fd.was_poisoned()) return std::unexpected(std::string("Claude stdin lock poisoned"));
  if (auto written =
          support::files::write_descriptor(fd->get(), support::json::to_sorted_compact_text(value));
      !written) {
    return std::unexpected(fmt::format("failed to encode Claude message: {}",
                                       support::system_error_text(written.error())));
  }
  if (auto written = support::files::write_descriptor(fd->get(), "\n"); !written) {
    return std::unexpected(fmt::format("failed to send Claude message: {}",
                                       support::system_error_text(written.error())));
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
