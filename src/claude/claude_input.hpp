#pragma once
// Lines written to Claude Code's standard input: one compact JSON object with
// sorted keys and a line feed each, under the input's lock so that lines of
// different writers never interleave.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::claude {

using ClaudeInput = std::shared_ptr<support::PoisonableMutex<support::UniqueFd>>;

inline constexpr std::string_view kRateLimitRequestId = "quorvanta-rate-limits";

std::expected<void, std::string> send_json(const ClaudeInput& input, const Json& value);

// {"message":{"content":[{"text":TEXT,"type":"text"}],"role":"user"},"type":"user"}
Json user_message(const std::string& text);

// {"request":BODY,"request_id":ID,"type":"control_request"}
Json control_request(const Json& body, const std::string& request_id);

// Asks for the account's usage limits; nobody waits for the answer.
std::expected<void, std::string> request_rate_limits(const ClaudeInput& input);

}  // namespace quorvanta::claude
