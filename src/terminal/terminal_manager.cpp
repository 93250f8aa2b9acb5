/*
 * Runs shells and agent programs on pseudo-terminals and keeps them in one map by session ID,
 * where writes, resizes, process queries and stops find them. start and start_agent only build a
 * command; start_with_command checks it, spawns the child and gives it an input writer and a
 * detached reader thread that sends its output as events. The reader does not touch the map, so a
 * session whose program has ended stays registered until it is stopped, replaced or the manager
 * ends. Registered sessions are taken out of the map under the lock and killed after its release.
 */
#include "terminal/terminal_manager.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/argument_text.hpp"
#include "support/failure.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "support/working_directory.hpp"
#include "terminal/input_writer.hpp"
#include "terminal/pty.hpp"
#include "terminal/resolve_command_path.hpp"
#include "terminal/session_id.hpp"
#include "terminal/terminal_environment.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManagerPoisoned = "terminal manager lock poisoned";
constexpr std::string_view kNotRunning = "terminal session is not running";
// The size a terminal opens with, kept until the first resize.
constexpr std::uint16_t kStartRows = 32;
constexpr std::uint16_t kStartColumns = 120;
// How long the manager's end waits for its sessions' readers.
constexpr std::chrono::milliseconds kReadersEndBound{5'000};

using support::failure;

// A session on a pseudo-terminal: the master side, the writer of its input
// and a share of its child (the reader thread holds the other).
class PtySession final : public TerminalSession {
 public:
  PtySession(PseudoTerminal terminal, std::unique_ptr<InputWriter> writer, SharedChild child,
             std::optional<std::uint32_t> process_id)
      : terminal_(std::move(terminal)),
        writer_(std::in_place, std::move(writer)),
        child_(std::move(child)),
        process_id_(process_id) {}

  // TerminalManager::write calls this with the manager lock held, so the writer lock is the second
  // one taken; taking them the other way round could deadlock.
  std::expected<void, std::string> write(std::string input) override {
    auto writer = writer_.lock();
    if (writer.was_poisoned()) return failure("terminal writer lock poisoned");
    return (*writer)->queue(std::move(input));
  }

  std::expected<void, std::string> resize(std::uint16_t columns, std::uint16_t rows) override {
    // The order of the arguments changes here: sessions take columns first, the pseudo-terminal
    // takes rows first.
    auto resized = terminal_.resize(rows, columns);
    if (!resized) return std::unexpected("failed to resize terminal: " + resized.error());
    return {};
  }

  [[nodiscard]] std::optional<std::uint32_t> process_id() const override { return process_id_; }

  std::expected<void, std::string> kill() override {
    // The reader thread asks for the exit code through this same lock, so a kill and a try_wait on
    // the child cannot overlap. An empty child leaves nothing to kill and counts as success.
    auto child = child_->lock();
    if (child.was_poisoned()) return failure("terminal child lock poisoned");
    if (!child->has_value()) return {};
    auto killed = (*child)->kill();
    if (!killed) return std::unexpected("failed to stop terminal: " + killed.error());
    return {};
  }

 private:
  PseudoTerminal terminal_;
  support::PoisonableMutex<std::unique_ptr<InputWriter>> writer_;
  SharedChild child_;
  std::optional<std::uint32_t> process_id_;
};

// Kills and reaps a child whose start could not be completed.
void abandon(const SharedChild& child) {
  auto guard = child->lock();
  if (guard->has_value()) (void)(*guard)->kill();
}

std::string system_reason(const std::system_error& error) {
  return support::system_error_text(error.code().value());
}

}  // namespace

// The session is owned by the parameter, so it is released even when the kill fails; the caller
// cannot try again with it.
std::expected<void, std::string> kill_terminal_session(std::unique_ptr<TerminalSession> session) {
  return session->kill();
}

TerminalManager::TerminalManager() : TerminalManager(std::chrono::steady_clock::now) {}

TerminalManager::TerminalManager(MonotonicClock clock)
    : clock_(std::move(clock)),
      events_(std::make_shared<EventRelay>()),
      readers_(std::make_shared<ReaderGroup>()) {}

AgentTranscriptSnapshot TerminalManager::read_agent_session_messages(
    std::string_view agent, std::string_view session_id,
    std::optional<std::uint64_t> known_revision, bool force_subagent_scan) {
  // Passes the cache's mutex rather than a held lock, which lets the polling function decide when
  // to hold it. The session lock is not involved.
  return poll_agent_session_messages(transcripts_, clock_, agent, session_id, known_revision,
                                     force_subagent_scan);
}

// The order matters: the relay is detached first so that late output is dropped instead of
// reaching a sink, then the sessions are killed, which brings their output to an end, and only
// then are the readers waited for. Exceptions are swallowed because one leaving a destructor would
// end the process.
TerminalManager::~TerminalManager() {
  // Nothing is sent once the manager ends.
  events_->detach();
  SessionMap taken;
  {
    auto sessions = sessions_.lock();
    if (!sessions.was_poisoned()) taken.swap(*sessions);
  }
  for (auto& [id, session] : taken) {
    try {
      (void)kill_terminal_session(std::move(session));
    } catch (...) {  // shutting down: a failed kill changes nothing here
    }
  }
  // The readers are detached threads and cannot be joined. One that outlasts the bound is only
  // logged; it holds its own shares of the relay and the child, not a pointer to the manager.
  if (!readers_->stop_and_wait(kReadersEndBound)) {
    app_diagnostics::log("terminal_readers_outlived_manager", "");
  }
}

std::expected<void, std::string> TerminalManager::start(app_events::AppHandle& app,
                                                        std::string_view session_id,
                                                        std::string_view cwd,
                                                        std::string_view shell_path) {
  app_diagnostics::log("terminal_start_requested", "kind=shell");
  const auto trimmed = support::utf8::trim(shell_path);
  if (trimmed.size() > kMaxShellPathBytes) {
    return std::unexpected(
        fmt::format("Terminal shell path must be at most {} bytes", kMaxShellPathBytes));
  }
  // A NUL would cut the path short: "sh\0x" must not run sh.
  if (auto refusal = support::argument_text::line_breaking(trimmed, "Terminal shell path")) {
    return std::unexpected(std::move(*refusal));
  }
  PreparedCommand command;
  if (!trimmed.empty()) {
    command.program = trimmed;
  } else if (const char* shell = std::getenv("SHELL")) {
    command.program = shell;
  } else {
    command.program = "/bin/sh";
  }
  command.arguments = {"-il"};
  return start_with_command(app, session_id, cwd, command);
}

std::expected<void, std::string> TerminalManager::start_agent(
    app_events::AppHandle& app, std::string_view session_id, std::string_view cwd, AgentKind agent,
    const std::optional<std::string>& resume_id) {
  const std::string name(agent_name(agent));
  app_diagnostics::log("terminal_start_requested", "kind=agent agent=" + name);
  // Checked before anything else so that a missing agent gives a clear message and leaves a
  // session running under this ID alone. The path found is not kept; the command carries the bare
  // name.
  if (!resolve_command_path("", name)) {
    app_diagnostics::log("terminal_start_failed", "reason=agent_not_on_path");
    return std::unexpected(name + " is not available on PATH");
  }
  PreparedCommand command{name, {}};
  if (resume_id) {
    if (auto valid = check_identifier(*resume_id, kResumeIdLabel, kMaxResumeIdBytes); !valid) {
      return valid;
    }
    // The agents would read such an ID as an option of theirs.
    if (resume_id->starts_with('-')) {
      return failure("agent resume session ID cannot begin with '-'");
    }
    // Claude takes an option and the other agent a subcommand: for the ID "abc", `claude --resume
    // abc` against `resume abc` after the other agent's name.
    command.arguments = {agent == AgentKind::Claude ? "--resume" : "resume", *resume_id};
  }
  return start_with_command(app, session_id, cwd, command);
}

std::expected<void, std::string> TerminalManager::start_with_command(
    app_events::AppHandle& app, std::string_view session_id, std::string_view cwd,
    const PreparedCommand& command) {
  // Everything that can be refused from the arguments is checked before stop() below, so a bad
  // session ID or directory does not cost the caller a session already running under that ID.
  if (auto valid = check_session_id(session_id); !valid) return valid;
  if (auto refusal = support::unusable_working_directory(cwd, "Terminal working directory")) {
    return std::unexpected(std::move(*refusal));
  }
  std::error_code error;
  if (!fs::is_directory(fs::path(cwd), error)) {
    return std::unexpected(fmt::format("Terminal working directory does not exist: {}", cwd));
  }
  // The child gets the resolved absolute path, with symbolic links and ".." removed.
  const auto directory = fs::canonical(fs::path(cwd), error);
  if (error) {
    return std::unexpected("Could not resolve terminal working directory: " +
                           support::system_error_text(error.value()));
  }
  // Stopping the old session first frees its place before the count: with 64 registered,
  // restarting one of them leaves 63 and passes, while a new ID still finds 64 and is refused.
  if (auto stopped = stop(session_id); !stopped) return stopped;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) return failure(kManagerPoisoned);
    if (sessions->size() >= kMaxSessions) {
      return std::unexpected(
          fmt::format("Cannot start more than {} terminal sessions", kMaxSessions));
    }
  }

  auto terminal = PseudoTerminal::open(kStartRows, kStartColumns);
  if (!terminal) return std::unexpected("failed to open terminal: " + terminal.error());
  // Both ends the session needs are taken before a child exists, so a
  // failure here leaves nothing running.
  auto reader = terminal->duplicate_master();
  if (!reader) return std::unexpected("failed to read terminal output: " + reader.error());
  auto writer_end = terminal->duplicate_master();
  if (!writer_end) return std::unexpected("failed to write terminal input: " + writer_end.error());

  const PtyCommand pty_command{command.program, command.arguments, terminal_environment(),
                               directory};
  auto spawned = PtyChild::spawn(pty_command, terminal->slave());
  if (!spawned) {
    app_diagnostics::log("terminal_start_failed", "reason=spawn_command");
    return std::unexpected("failed to start terminal shell: " + spawned.error());
  }
  app_diagnostics::log("terminal_started", "process=pty");
  // Read now, because the next statement moves the child out of `spawned`.
  const auto process_id = static_cast<std::uint32_t>(spawned->pid());
  // Shared because the session kills the child while the reader thread collects its exit code; the
  // mutex keeps the two apart.
  auto child = std::make_shared<support::PoisonableMutex<std::optional<PtyChild>>>(
      std::in_place, std::move(*spawned));
  // While we held the slave side open, the master would not report the end of output after the
  // child exits, and the reader would keep waiting.
  terminal->release_slave();

  std::unique_ptr<InputWriter> writer;
  try {
    writer = std::make_unique<InputWriter>(std::move(*writer_end));
  } catch (const std::system_error& thread_failure) {
    // The child is already running here, so returning without killing it would leave a program
    // that no session owns.
    abandon(child);
    return std::unexpected("failed to write terminal input: " + system_reason(thread_failure));
  }
  // Attached before the reader starts, since the relay drops whatever is emitted while it has no
  // sink.
  events_->attach(app.events());
  try {
    // The thread gets its own string copies, as the caller's view may be gone while it still runs.
    // The group membership is taken here in the calling thread, before the reader exists.
    std::thread(read_terminal_output, std::move(*reader), events_, std::string(session_id),
                terminal_event_name(session_id), child, readers_->join())
        .detach();
  } catch (const std::system_error& thread_failure) {
    writer.reset();
    abandon(child);
    return std::unexpected("failed to read terminal output: " + system_reason(thread_failure));
  }

  auto session = std::make_unique<PtySession>(std::move(*terminal), std::move(writer), child,
                                              process_id);
  return insert(std::string(session_id), std::move(session));
}

std::expected<void, std::string> TerminalManager::insert(std::string session_id,
                                                         std::unique_ptr<TerminalSession> session) {
  std::unique_ptr<TerminalSession> replaced;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) {
      (void)session->kill();
      return failure(kManagerPoisoned);
    }
    // For a new ID this creates an empty slot, so `replaced` is null and nothing is killed below.
    auto& slot = (*sessions)[std::move(session_id)];
    replaced = std::exchange(slot, std::move(session));
  }
  // Done after the lock is released, because killing takes the child lock.
  if (replaced) (void)kill_terminal_session(std::move(replaced));
  return {};
}

std::expected<void, std::string> TerminalManager::write(std::string_view session_id,
                                                        std::string input) {
  if (auto valid = check_session_id(session_id); !valid) return valid;
  // Input of exactly 1,048,576 bytes passes; one byte more is refused whole, with nothing sent.
  if (input.size() > kMaxInputBytes) {
    return std::unexpected(fmt::format("Terminal input cannot exceed {} bytes", kMaxInputBytes));
  }
  auto sessions = sessions_.lock();
  if (sessions.was_poisoned()) return failure(kManagerPoisoned);
  const auto found = sessions->find(session_id);
  if (found == sessions->end()) return failure(kNotRunning);
  // The manager lock stays held during the call, so a concurrent stop cannot release the session
  // while it is in use.
  return found->second->write(std::move(input));
}

std::expected<void, std::string> TerminalManager::resize(std::string_view session_id,
                                                         std::uint16_t columns, std::uint16_t rows) {
  if (auto valid = check_session_id(session_id); !valid) return valid;
  // Both ends are included: 1 and 1000 pass, 0 and 1001 are refused before the terminal is
  // touched.
  if (columns < 1 || columns > kMaxTerminalSize || rows < 1 || rows > kMaxTerminalSize) {
    return std::unexpected(fmt::format("Terminal size must be between 1x1 and {}x{}",
                                       kMaxTerminalSize, kMaxTerminalSize));
  }
  auto sessions = sessions_.lock();
  if (sessions.was_poisoned()) return failure(kManagerPoisoned);
  const auto found = sessions->find(session_id);
  if (found == sessions->end()) return failure(kNotRunning);
  return found->second->resize(columns, rows);
}

std::expected<TerminalProcessInfo, std::string> TerminalManager::process_info(
    std::string_view session_id) {
  if (auto valid = check_session_id(session_id); !valid) return std::unexpected(valid.error());
  auto sessions = sessions_.lock();
  if (sessions.was_poisoned()) return failure(kManagerPoisoned);
  const auto found = sessions->find(session_id);
  if (found == sessions->end()) return failure(kNotRunning);
  // Uses the process ID stored at the start, so the child lock is not needed under the manager
  // lock.
  return query_session_process(found->second->process_id());
}

std::expected<void, std::string> TerminalManager::stop(std::string_view session_id) {
  if (auto valid = check_session_id(session_id); !valid) return valid;
  std::unique_ptr<TerminalSession> session;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) return failure(kManagerPoisoned);
    const auto found = sessions->find(session_id);
    // start_with_command relies on this success, as it calls stop for IDs that were never
    // registered too.
    if (found == sessions->end()) return {};
    session = std::move(found->second);
    sessions->erase(found);
  }
  return kill_terminal_session(std::move(session));
}

std::expected<void, std::string> TerminalManager::stop_all() {
  SessionMap taken;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) return failure(kManagerPoisoned);
    // Swapping empties the map in one step, so the lock is not held during the kills and the
    // manager can take new sessions afterwards.
    taken.swap(*sessions);
  }
  std::expected<void, std::string> outcome;
  for (auto& [id, session] : taken) {
    auto killed = kill_terminal_session(std::move(session));
    // `outcome` starts as success and is set only while it still is: failures "a" then "b" return
    // "a".
    if (!killed && outcome) outcome = std::unexpected(killed.error());
  }
  return outcome;
}

}  // namespace quorvanta::terminal
