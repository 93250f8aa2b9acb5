#pragma once
// What the system learned at run time about external tools: which features of
// a given tool version worked, failed as unsupported or could not be
// verified. Kept for the life of the process, keyed by (tool, executable,
// check id). An observation counts only while the executable still reports
// the version it was made with, so an upgrade lifts an "unsupported" verdict.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::tool_compatibility {

enum class CapabilityStatus { Supported, Unsupported, Unverified };

struct ProtocolObservation {
  CapabilityStatus status = CapabilityStatus::Unverified;
  std::string detail;
  std::optional<std::string> version;  // first line of `--version` when recorded
};

// Records an observation ("supported", "unsupported", anything else counts as
// unverified), reading the executable's version first (up to 2 seconds).
void record_agent_capability(std::string_view tool, const std::filesystem::path& executable,
                             std::string_view check_id, std::string_view status,
                             std::string_view detail);

// Records under "codex_session" for "codex" and "claude_session" otherwise.
void record_agent_protocol(std::string_view tool, const std::filesystem::path& executable,
                           std::string_view status, std::string_view detail);

// A failed Codex protocol request: unsupported for unknown methods, invalid
// parameters or an invalid response, unverified otherwise.
void record_codex_protocol_error(const std::filesystem::path& executable, std::string_view method,
                                 std::string_view message);

// False only for an "unsupported" observation made with the executable's
// current version.
bool agent_capability_available(std::string_view tool, const std::filesystem::path& executable,
                                std::string_view check_id);

// Refuses a session whose protocol was observed unsupported with the current version.
std::expected<void, std::string> require_agent_protocol_if_known(
    std::string_view tool, const std::filesystem::path& executable);

// The stored observation for a key, whatever its version; callers compare
// its version with the one they found.
std::optional<ProtocolObservation> observation(std::string_view tool, std::string_view executable,
                                               std::string_view check_id);

// Removes the "git_github_ssh" and "git_github_ssh_system_identity"
// observations of every executable.
void invalidate_git_ssh_observation();

}  // namespace quorvanta::tool_compatibility
