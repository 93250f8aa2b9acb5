#pragma once
// The Codex probe: start `codex app-server --stdio`, send `initialize`, wait
// up to 6 seconds for its answer, confirm with `initialized` and stop the
// server. No conversation is started and no model is used.

#include <expected>
#include <string>
#include <string_view>

#include "tool_compatibility/claude_probe.hpp"

namespace quorvanta::tool_compatibility {

// The initialize request line, without its line feed.
std::string codex_initialize_request();

std::expected<void, std::string> probe_codex_handshake(std::string_view executable);

ProbeVerdict codex_probe_verdict(const std::expected<void, std::string>& outcome);

}  // namespace quorvanta::tool_compatibility
