#pragma once
// Waiting for the app-server's answer to one of the start-up requests, and
// judging the answers to the optional ones.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "codex/codex_wire.hpp"
#include "support/json.hpp"

namespace quorvanta::codex {

// Reads until the response with this ID arrives and answers the whole
// message; every other line before it is dropped. The wait gives up `bound`
// after it began. Errors: "failed to read Codex response: ...", "Codex
// app-server exited before responding", "Codex app-server did not respond
// within N seconds", "invalid Codex JSON response: ...", "Codex app-server
// request failed: <the error as compact JSON>".
std::expected<Json, std::string> wait_for_response(CodexOutput& output, std::uint64_t id,
                                                   std::chrono::milliseconds bound);

// Records what an optional request's answer showed about the check
// ("codex_models", "codex_rate_limits" or "codex_skills") and keeps the
// response only when it has the fields we read.
std::optional<Json> observe_optional_response(const std::filesystem::path& executable,
                                              std::string_view check,
                                              const std::expected<Json, std::string>& response);

}  // namespace quorvanta::codex
