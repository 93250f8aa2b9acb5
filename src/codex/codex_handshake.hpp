#pragma once
// The start-up exchange with a fresh app-server: initialize, initialized, the
// model list, the thread (resumed or new), the rate limits and the skills,
// each request answered before the next one is sent. The optional requests
// are sent only while their capability is not known to be missing.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "codex/codex_wire.hpp"
#include "support/json.hpp"

namespace quorvanta::codex {

struct HandshakeRequest {
  std::string cwd;
  std::optional<std::string> resume_thread_id;
  std::filesystem::path executable;
  // How long each answer may take.
  std::chrono::milliseconds response_bound;
};

// The responses kept, whole; the optional ones only when they passed their check.
struct HandshakeAnswers {
  std::string thread_id;
  Json thread;
  std::optional<Json> models;
  std::optional<Json> rate_limits;
  std::optional<Json> skills;
};

std::expected<HandshakeAnswers, std::string> run_handshake(const CodexWriter& writer,
                                                           CodexOutput& output,
                                                           const HandshakeRequest& request);

}  // namespace quorvanta::codex
