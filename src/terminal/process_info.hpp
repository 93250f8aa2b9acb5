#pragma once
// What runs in a terminal: an agent program somewhere under the session's
// child, the shell itself, or nothing known; read from one `ps` listing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::terminal {

struct TerminalProcessInfo {
  std::string kind;  // "claude", "codex", "shell" or "unknown"
  std::string command;
  std::optional<std::uint32_t> pid;
  friend bool operator==(const TerminalProcessInfo&, const TerminalProcessInfo&) = default;
};
void to_json(Json& json, const TerminalProcessInfo& info);

struct ProcessRecord {
  std::uint32_t pid = 0;
  std::uint32_t parent = 0;
  std::string name;
  std::string arguments;  // the fourth field on, joined by single spaces
  friend bool operator==(const ProcessRecord&, const ProcessRecord&) = default;
};

// The usable lines of `ps -axo pid=,ppid=,comm=,args=` output, in order.
std::vector<ProcessRecord> parse_process_listing(std::string_view output);

// The answer for a session's child from a listing; no listing when `ps`
// could not run.
TerminalProcessInfo describe_session_process(std::optional<std::uint32_t> session_pid,
                                             const std::optional<std::string>& listing);

// Runs `ps` (found on our own PATH) and describes the session's child.
TerminalProcessInfo query_session_process(std::optional<std::uint32_t> session_pid);

}  // namespace quorvanta::terminal
