#pragma once
// The Claude Code probe: one throw-away non-interactive session (Haiku, low
// effort, no tools, one turn, a 0.05 USD cap, nothing persisted) that must
// print a stream-JSON session start and a successful result.

#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::tool_compatibility {

// Success, or the message of what went wrong.
std::expected<void, std::string> probe_claude_session(std::string_view executable);

// The status and detail the probe's outcome is recorded with.
struct ProbeVerdict {
  std::string status;
  std::string detail;
};
ProbeVerdict claude_probe_verdict(const std::expected<void, std::string>& outcome);

}  // namespace quorvanta::tool_compatibility
