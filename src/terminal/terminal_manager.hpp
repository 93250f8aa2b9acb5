#pragma once
// The terminal sessions of the application: login shells and agent programs
// on pseudo-terminals, by session ID, with their output sent as events.
//
// Locks: the manager lock over the map, then a session's writer lock; the
// manager lock is released before a session's child lock is taken. The
// transcript cache has a lock of its own, taken alone.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_events/app_handle.hpp"
#include "support/poisonable_mutex.hpp"
#include "terminal/agent_kind.hpp"
#include "terminal/process_info.hpp"
#include "terminal/terminal_output.hpp"
#include "terminal/transcript_cache.hpp"

namespace quorvanta::terminal {

inline constexpr std::size_t kMaxSessions = 64;
inline constexpr std::size_t kMaxInputBytes = 1'048'576;
inline constexpr std::size_t kMaxShellPathBytes = 4096;
inline constexpr std::uint16_t kMaxTerminalSize = 1000;

// One registered terminal.
class TerminalSession {
 public:
  virtual ~TerminalSession() = default;
  // Hands the input to the terminal.
  virtual std::expected<void, std::string> write(std::string input) = 0;
  virtual std::expected<void, std::string> resize(std::uint16_t columns, std::uint16_t rows) = 0;
  // The child's process ID as reported at its start.
  [[nodiscard]] virtual std::optional<std::uint32_t> process_id() const = 0;
  // Stops the child.
  virtual std::expected<void, std::string> kill() = 0;
};

// A program and its arguments, before the terminal and its environment are added.
struct PreparedCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// Stops the session's child and releases the session.
std::expected<void, std::string> kill_terminal_session(std::unique_ptr<TerminalSession> session);

class TerminalManager {
 public:
  using SessionMap = std::map<std::string, std::unique_ptr<TerminalSession>, std::less<>>;

  TerminalManager();
  // With the monotonic clock the transcript cache measures its intervals by.
  explicit TerminalManager(MonotonicClock clock);
  TerminalManager(const TerminalManager&) = delete;
  TerminalManager& operator=(const TerminalManager&) = delete;
  // Kills every session still registered (unless the lock is poisoned) and
  // waits, within a bound, until no reader thread of a session runs.
  ~TerminalManager();

  // A login shell: the trimmed shell path, else SHELL, else /bin/sh, with "-il".
  std::expected<void, std::string> start(app_events::AppHandle& app, std::string_view session_id,
                                         std::string_view cwd, std::string_view shell_path);
  // An agent's program, found on the augmented PATH, optionally resuming a session.
  std::expected<void, std::string> start_agent(app_events::AppHandle& app,
                                               std::string_view session_id, std::string_view cwd,
                                               AgentKind agent,
                                               const std::optional<std::string>& resume_id);
  std::expected<void, std::string> start_with_command(app_events::AppHandle& app,
                                                      std::string_view session_id,
                                                      std::string_view cwd,
                                                      const PreparedCommand& command);

  std::expected<void, std::string> write(std::string_view session_id, std::string input);
  std::expected<void, std::string> resize(std::string_view session_id, std::uint16_t columns,
                                          std::uint16_t rows);
  // Stopping a session that is not registered succeeds.
  std::expected<void, std::string> stop(std::string_view session_id);
  // Takes every session out of the map, then kills each one, going on after a
  // failure. The error is the text of the first failure.
  std::expected<void, std::string> stop_all();

  // What runs in the session's terminal; `ps` runs under the manager lock.
  std::expected<TerminalProcessInfo, std::string> process_info(std::string_view session_id);

  // Registers a session, replacing (and killing) one under the same ID.
  std::expected<void, std::string> insert(std::string session_id,
                                          std::unique_ptr<TerminalSession> session);

  // The transcript of an agent's stored session, from the transcript cache;
  // the messages are left out when the caller already shows the revision.
  AgentTranscriptSnapshot read_agent_session_messages(std::string_view agent,
                                                      std::string_view session_id,
                                                      std::optional<std::uint64_t> known_revision,
                                                      bool force_subagent_scan);

 private:
  support::PoisonableMutex<SessionMap> sessions_;
  // Never held together with the session lock, nor while a file is read.
  support::PoisonableMutex<AgentTranscriptCache> transcripts_;
  MonotonicClock clock_;
  std::shared_ptr<EventRelay> events_;
  std::shared_ptr<ReaderGroup> readers_;
};

}  // namespace quorvanta::terminal
