#pragma once
// What the two coding-agent integrations share about their agent processes:
// the row that lists a running session, and how an agent's child is ended.
//
// An agent runs in a process group of its own; ending it kills the whole
// group, so the agent, the helpers it started and their tools end together.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/process.hpp"

namespace quorvanta::agent_process {

// A session id the interface gives an agent session: 1 to 128 bytes of ASCII
// letters, digits, "-" and "_".
bool valid_session_id(std::string_view id);

// The folder an agent starts in: an absolute path without NUL, line feed or
// carriage return ("{label} must …") that names a directory ("{label} does
// not exist: {cwd}").
std::expected<void, std::string> check_working_directory(const std::string& cwd,
                                                         std::string_view label);

// The program an agent starts from: given, without NUL, line feed or carriage
// return ("{label} must not …"), and naming a regular file (else
// `unavailable`).
std::expected<std::string, std::string> checked_executable(
    const std::optional<std::string>& path, std::string_view label, std::string_view unavailable);

// The child shared by a session, its reader thread and whoever stops it.
using SharedChild = std::shared_ptr<support::PoisonableMutex<support::ChildProcess>>;

SharedChild share_child(support::ChildProcess child);

// The child's process id, or nothing when its lock was poisoned.
std::optional<std::uint32_t> child_pid(const SharedChild& child);

struct ActiveAgentSession {
  std::string provider;  // "claude" or "codex"
  std::string runtime_session_id;
  std::optional<std::string> agent_session_id;
  std::string cwd;
  std::uint32_t pid = 0;

  [[nodiscard]] Json to_json() const;
};

// Ends the child unless it has exited already, and reaps it. Texts name the
// process by `label`: "{label} child lock poisoned", "failed to inspect
// {label}: ...", "failed to stop {label}: ...", "failed to reap {label}: ...".
std::expected<void, std::string> kill_child(const SharedChild& child, std::string_view label);

// Ends a freshly started agent unless start-up got far enough to disarm it.
class StartupChildGuard {
 public:
  explicit StartupChildGuard(SharedChild child) : child_(std::move(child)) {}
  StartupChildGuard(const StartupChildGuard&) = delete;
  StartupChildGuard& operator=(const StartupChildGuard&) = delete;
  ~StartupChildGuard() {
    if (armed_) (void)kill_child(child_, "agent process");
  }

  void disarm() { armed_ = false; }

 private:
  SharedChild child_;
  bool armed_ = true;
};

}  // namespace quorvanta::agent_process
