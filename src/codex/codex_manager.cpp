#include "codex/codex_manager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "codex/codex_event.hpp"
#include "codex/codex_handshake.hpp"
#include "codex/event_forwarding.hpp"
#include "process_environment/process_environment.hpp"
#include "support/failure.hpp"
#include "support/path_kinds.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::codex {
namespace {

constexpr std::string_view kLockPoisoned = "Codex session lock poisoned";
constexpr std::string_view kNotRunning = "Codex session is not running";

using support::failure;

support::ProcessSpec app_server_command(const std::string& executable, const std::string& cwd) {
  auto command = process_environment::background_command(support::program_from_here(executable));
  command.arguments = {"app-server", "--stdio"};
  command.working_directory = cwd;
  command.set_env("PATH", process_environment::augmented_path());
  command.stdin_mode = support::StdinMode::Piped;
  command.output_mode = support::OutputMode::Captured;
  command.stderr_mode = support::OutputMode::Null;
  // The app-server and the tools it runs end together.
  command.own_process_group = true;
  return command;
}

// The events of a finished handshake, in the order the interface expects them.
std::vector<CodexEvent> startup_events(const std::string& session_id, bool resumed,
                                       const HandshakeAnswers& answers) {
  std::vector<CodexEvent> events;
  const auto add = [&](std::string kind, std::optional<std::string> thread_id, const Json& response) {
    events.push_back(CodexEvent{.session_id = session_id,
                                .kind = std::move(kind),
                                .thread_id = std::move(thread_id),
                                .data = response.value("result", Json(nullptr))});
  };
  if (answers.models) add("model/list", std::nullopt, *answers.models);
  if (answers.skills) add("skills/list", answers.thread_id, *answers.skills);
  add(resumed ? "thread/resumed" : "thread/started", answers.thread_id, answers.thread);
  if (answers.rate_limits) add("account/rateLimits/read", answers.thread_id, *answers.rate_limits);
  return events;
}

}  // namespace

CodexManager::~CodexManager() {
  stop_all();
  readers_.stop_and_join();
}

std::expected<void, std::string> CodexManager::start(
    app_events::AppHandle& app, const std::string& session_id, const std::string& cwd,
    const std::optional<std::string>& resume_thread_id,
    const std::optional<std::string>& executable_path, std::chrono::milliseconds response_bound) {
  if (!agent_process::valid_session_id(session_id)) return failure("Codex session ID is invalid");
  if (auto folder = agent_process::check_working_directory(cwd, "Codex working directory");
      !folder) {
    return folder;
  }
  const auto checked = agent_process::checked_executable(
      executable_path, "Codex executable path", "Codex is disabled or its executable is unavailable");
  if (!checked) return std::unexpected(checked.error());
  const std::string& executable = *checked;
  if (auto compatible = tool_compatibility::require_agent_protocol_if_known("codex", executable);
      !compatible) {
    return std::unexpected(compatible.error());
  }
  if (auto stopped = stop(session_id); !stopped) return stopped;

  auto spawned = support::ChildProcess::spawn(app_server_command(executable, cwd));
  if (!spawned) {
    return std::unexpected(fmt::format("failed to start Codex app-server: {}", spawned.error()));
  }
  auto input = spawned->take_stdin();
  auto output_fd = spawned->take_stdout();
  const auto child = agent_process::share_child(std::move(*spawned));
  // From here on every failure kills and reaps the app-server.
  agent_process::StartupChildGuard guard(child);
  if (!input) return failure("Codex app-server stdin was unavailable");
  if (!output_fd) return failure("Codex app-server stdout was unavailable");
  const CodexWriter writer = share_writer(std::move(input));
  CodexOutput output(std::move(output_fd));

  auto answers = run_handshake(writer, output,
                               HandshakeRequest{.cwd = cwd,
                                                .resume_thread_id = resume_thread_id,
                                                .executable = executable,
                                                .response_bound = response_bound});
  if (!answers) return std::unexpected(answers.error());

  const std::string event_name = codex_event_name(session_id);
  for (const auto& event : startup_events(session_id, resume_thread_id.has_value(), *answers)) {
    emit(app, event_name, event);
  }

  output.set_stop_signal(readers_.stop_signal());
  auto reader = readers_.start([&app, event_name, session_id, thread_id = answers->thread_id,
                                output = std::move(output)]() mutable {
    read_events(output, app, event_name, session_id, thread_id);
  });
  if (!reader) return std::unexpected(fmt::format("failed to start Codex reader: {}", reader.error()));

  std::optional<CodexSession> displaced;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) return failure(kLockPoisoned);
    // A start of the same ID that registered since the stop above is ended.
    if (const auto found = sessions->find(session_id); found != sessions->end()) {
      displaced = std::move(found->second);
      sessions->erase(found);
    }
    sessions->emplace(session_id, CodexSession{.thread_id = answers->thread_id,
                                               .cwd = cwd,
                                               .executable_path = executable,
                                               .writer = writer,
                                               .child = child});
  }
  guard.disarm();
  if (displaced) (void)agent_process::kill_child(displaced->child, "Codex app-server");
  return {};
}

std::expected<void, std::string> CodexManager::stop(const std::string& session_id) {
  std::optional<CodexSession> removed;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) return failure(kLockPoisoned);
    const auto found = sessions->find(session_id);
    if (found == sessions->end()) return {};
    removed = std::move(found->second);
    sessions->erase(found);
  }
  // Its standard input closes when the record goes, after the kill.
  return agent_process::kill_child(removed->child, "Codex app-server");
}

void CodexManager::stop_all() {
  std::vector<std::string> ids;
  {
    auto sessions = sessions_.lock();
    if (sessions.was_poisoned()) return;
    for (const auto& entry : *sessions) ids.push_back(entry.first);
  }
  for (const auto& id : ids) (void)stop(id);
}

std::vector<agent_process::ActiveAgentSession> CodexManager::active_sessions() {
  std::vector<agent_process::ActiveAgentSession> rows;
  auto sessions = sessions_.lock();
  if (sessions.was_poisoned()) return rows;
  for (const auto& [id, session] : *sessions) {
    const auto pid = agent_process::child_pid(session.child);
    if (!pid) continue;
    rows.push_back({"codex", id, session.thread_id, session.cwd, *pid});
  }
  return rows;
}

template <typename Build>
std::expected<void, std::string> CodexManager::write_to(const std::string& session_id,
                                                        Build build) {
  auto sessions = sessions_.lock();
  if (sessions.was_poisoned()) return failure(kLockPoisoned);
  const auto found = sessions->find(session_id);
  if (found == sessions->end()) return failure(kNotRunning);
  const CodexSession& session = found->second;
  const std::optional<Json> message = build(session);
  if (!message) return {};
  return send_json(session.writer, *message);
}

std::expected<void, std::string> CodexManager::send_turn(
    const std::string& session_id, const std::string& text,
    const std::vector<std::string>& image_paths, const std::optional<CodexTurnOptions>& options) {
  return write_to(session_id, [&](const CodexSession& session) -> std::optional<Json> {
    return turn_start_request(next_request_id(), session.thread_id, text, image_paths, options);
  });
}

std::expected<void, std::string> CodexManager::steer_turn(
    const std::string& session_id, const std::string& turn_id, const std::string& text,
    const std::vector<std::string>& image_paths, const std::optional<CodexSkillSelection>& skill) {
  return write_to(session_id, [&](const CodexSession& session) -> std::optional<Json> {
    return turn_steer_request(next_request_id(), session.thread_id, turn_id, text, image_paths,
                              skill);
  });
}

std::expected<void, std::string> CodexManager::interrupt_turn(const std::string& session_id,
                                                              const std::string& turn_id) {
  return write_to(session_id, [&](const CodexSession& session) -> std::optional<Json> {
    return turn_interrupt_request(next_request_id(), session.thread_id, turn_id);
  });
}

std::expected<void, std::string> CodexManager::respond_request(const std::string& session_id,
                                                               const Json& request_id,
                                                               const Json& result) {
  return write_to(session_id, [&](const CodexSession&) -> std::optional<Json> {
    return request_response(request_id, result);
  });
}

std::expected<void, std::string> CodexManager::refresh_skills(const std::string& session_id) {
  return write_to(session_id, [&](const CodexSession& session) -> std::optional<Json> {
    if (!tool_compatibility::agent_capability_available("codex", session.executable_path,
                                                        "codex_skills")) {
      return std::nullopt;
    }
    return skills_request(next_request_id(), session.cwd, true);
  });
}

std::expected<void, std::string> CodexManager::refresh_rate_limits(const std::string& session_id) {
  return write_to(session_id, [&](const CodexSession& session) -> std::optional<Json> {
    if (!tool_compatibility::agent_capability_available("codex", session.executable_path,
                                                        "codex_rate_limits")) {
      return std::nullopt;
    }
    return rate_limits_request(next_request_id());
  });
}

}  // namespace quorvanta::codex
