#include "claude/claude_manager.hpp"

#include <fmt/format.h>

#include <system_error>

#include "claude/claude_event.hpp"
#include "claude/claude_launch.hpp"
#include "claude/history_loader.hpp"
#include "claude/session_reader.hpp"
#include "process_environment/process_environment.hpp"
#include "support/failure.hpp"
#include "support/path_kinds.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::claude {
namespace {

constexpr std::string_view kLockPoisoned = "Claude session lock poisoned";
constexpr std::string_view kNotRunning = "Claude session is not running";

// The control-request counter shared by every session of the process.
std::atomic<std::uint64_t> next_mcp_request{1};

void remove_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

using support::failure;

support::ProcessSpec claude_command(const std::string& executable, const std::string& cwd,
                                    const std::optional<std::string>& resume_id,
                                    bool session_recap, const std::string& permission_mode,
                                    const std::optional<std::string>& model,
                                    const std::filesystem::path& config_path) {
  auto command = process_environment::background_command(support::program_from_here(executable));
  command.arguments = claude_launch_arguments(resume_id, config_path, permission_mode, model);
  command.working_directory = cwd;
  command.set_env("PATH", process_environment::augmented_path());
  if (session_recap) {
    command.set_env("CLAUDE_CODE_ENABLE_AWAY_SUMMARY", "1");
  } else {
    command.remove_env("CLAUDE_CODE_ENABLE_AWAY_SUMMARY");
  }
  command.stdin_mode = support::StdinMode::Piped;
  command.output_mode = support::OutputMode::Captured;
  command.stderr_mode = support::OutputMode::Captured;
  // Claude Code, its prompt server and its tools end together.
  command.own_process_group = true;
  return command;
}

void send_history(app_events::AppHandle& app, const std::string& session_id, const std::string& cwd,
                  const std::string& resume_id) {
  const auto entries = load_history(cwd, resume_id);
  if (entries.empty()) return;
  Json messages = Json::array();
  for (const auto& entry : entries) messages.push_back(entry);
  emit(app, claude_event_name(session_id),
       ClaudeEvent{.session_id = session_id,
                   .kind = "session/history",
                   .conversation_id = resume_id,
                   .data = Json::object({{"messages", std::move(messages)}})});
}

}  // namespace

ClaudeManager::ClaudeManager() : sessions_(std::make_shared<SessionMap>()) {}

ClaudeManager::~ClaudeManager() {
  stop_all();
  readers_.stop_and_join();
}

std::expected<void, std::string> ClaudeManager::start(
    app_events::AppHandle& app, const std::string& session_id, const std::string& cwd,
    const std::optional<std::string>& resume_id, bool session_recap,
    const std::string& permission_mode, const std::optional<std::string>& executable_path,
    const std::optional<std::string>& model) {
  if (!agent_process::valid_session_id(session_id)) return failure("Claude session ID is invalid");
  if (!valid_permission_mode(permission_mode)) return failure("Claude permission mode is invalid");
  if (model && !valid_model_name(*model)) return failure(kInvalidModel);
  if (resume_id && !valid_resume_id(*resume_id)) {
    return failure("Claude resume session ID is invalid");
  }
  if (auto folder = agent_process::check_working_directory(cwd, "Claude working directory");
      !folder) {
    return folder;
  }
  // The conversation so far is shown even when the start fails later on.
  if (resume_id) send_history(app, session_id, cwd, *resume_id);
  const auto checked = agent_process::checked_executable(
      executable_path, "Claude Code executable path",
      "Claude Code is disabled or its executable is unavailable");
  if (!checked) return std::unexpected(checked.error());
  const std::string& executable = *checked;
  if (auto compatible = tool_compatibility::require_agent_protocol_if_known("claude", executable);
      !compatible) {
    return std::unexpected(compatible.error());
  }
  if (auto stopped = stop(session_id); !stopped) return stopped;

  auto bridge = permission_bridge(session_id);
  if (!bridge) return std::unexpected(bridge.error());
  auto spawned = support::ChildProcess::spawn(claude_command(
      executable, cwd, resume_id, session_recap, permission_mode, model, bridge->config_path));
  if (!spawned) {
    remove_file(bridge->config_path);
    return std::unexpected(fmt::format("failed to start Claude Code: {}", spawned.error()));
  }
  auto input = spawned->take_stdin();
  auto output = spawned->take_stdout();
  auto errors = spawned->take_stderr();
  const auto child = agent_process::share_child(std::move(*spawned));
  agent_process::StartupChildGuard guard(child);
  const auto fail = [&](std::string text) -> std::expected<void, std::string> {
    remove_file(bridge->config_path);
    return std::unexpected(std::move(text));
  };
  if (!input) return fail("Claude Code stdin was unavailable");
  if (!output) return fail("Claude Code stdout was unavailable");
  if (!errors) return fail("Claude Code stderr was unavailable");

  ClaudeSession session{
      .agent_session_id = resume_id,
      .input = std::make_shared<support::PoisonableMutex<support::UniqueFd>>(std::in_place,
                                                                             std::move(input)),
      .child = child,
      .bridge_stream = std::make_shared<BridgeStream>(),
      .bridge_config_path = bridge->config_path,
      .cwd = cwd,
      .executable_path = executable,
      .pending_requests = std::make_shared<PendingRequests>(),
      .bridge_listener = nullptr,
  };
  auto listener = listen_for_permission_requests(std::move(bridge->socket), app, session_id,
                                                 session.bridge_stream, std::move(bridge->token));
  if (!listener) return fail(listener.error());
  session.bridge_listener = std::make_unique<PermissionListener>(std::move(*listener));

  const ClaudeInput session_input = session.input;
  std::optional<ClaudeSession> displaced;
  {
    auto sessions = sessions_->lock();
    if (sessions.was_poisoned()) {
      abandon_requests(session);
      return failure(kLockPoisoned);
    }
    // A start of the same ID that slipped in since the stop above is ended.
    if (const auto found = sessions->find(session_id); found != sessions->end()) {
      displaced = std::move(found->second);
      sessions->erase(found);
    }
    sessions->emplace(session_id, std::move(session));
  }
  if (displaced) (void)end(std::move(*displaced));
  (void)request_rate_limits(session_input);

  EventStreamContext context{app, claude_event_name(session_id), session_id, sessions_, child,
                             executable};
  auto reader = readers_.start([context = std::move(context), output = std::move(output),
                                errors = std::move(errors),
                                stop_signal = readers_.stop_signal()]() mutable {
    run_session_reader(context, std::move(output), std::move(errors), stop_signal);
  });
  if (!reader) {
    (void)stop(session_id);
    return std::unexpected(fmt::format("failed to start Claude Code: {}", reader.error()));
  }
  guard.disarm();
  return {};
}

std::expected<std::optional<ClaudeSession>, std::string> ClaudeManager::remove(
    const std::string& session_id) {
  auto sessions = sessions_->lock();
  if (sessions.was_poisoned()) return failure(kLockPoisoned);
  const auto found = sessions->find(session_id);
  if (found == sessions->end()) return std::optional<ClaudeSession>{};
  std::optional<ClaudeSession> removed(std::move(found->second));
  sessions->erase(found);
  return removed;
}

std::expected<void, std::string> ClaudeManager::end(ClaudeSession session) {
  abandon_requests(session);
  auto stopped = agent_process::kill_child(session.child, "Claude Code");
  close_bridge(session);
  return stopped;
}

std::expected<void, std::string> ClaudeManager::stop(const std::string& session_id) {
  auto removed = remove(session_id);
  if (!removed) return std::unexpected(removed.error());
  if (!*removed) return {};
  return end(std::move(**removed));
}

void ClaudeManager::stop_all() {
  std::vector<std::string> ids;
  {
    auto sessions = sessions_->lock();
    if (sessions.was_poisoned()) return;
    for (const auto& entry : *sessions) ids.push_back(entry.first);
  }
  for (const auto& id : ids) (void)stop(id);
}

std::vector<agent_process::ActiveAgentSession> ClaudeManager::active_sessions() {
  std::vector<agent_process::ActiveAgentSession> rows;
  auto sessions = sessions_->lock();
  if (sessions.was_poisoned()) return rows;
  for (const auto& [id, session] : *sessions) {
    const auto pid = agent_process::child_pid(session.child);
    if (!pid) continue;
    rows.push_back({"claude", id, session.agent_session_id, session.cwd, *pid});
  }
  return rows;
}

std::expected<void, std::string> ClaudeManager::send_turn(const std::string& session_id,
                                                          const std::string& text) {
  ClaudeInput input;
  {
    auto sessions = sessions_->lock();
    if (sessions.was_poisoned()) return failure(kLockPoisoned);
    const auto found = sessions->find(session_id);
    if (found == sessions->end()) return failure(kNotRunning);
    input = found->second.input;
  }
  return send_json(input, user_message(text));
}

std::expected<void, std::string> ClaudeManager::interrupt_turn(const std::string& session_id) {
  auto removed = remove(session_id);
  if (!removed) return std::unexpected(removed.error());
  if (!*removed) return failure("Claude turn is not running");
  return end(std::move(**removed));
}

std::expected<void, std::string> ClaudeManager::respond_request(const std::string& session_id,
                                                                const std::string& request_id,
                                                                const Json& result) {
  BridgeStreamSlot bridge;
  {
    auto sessions = sessions_->lock();
    if (sessions.was_poisoned()) return failure(kLockPoisoned);
    const auto found = sessions->find(session_id);
    if (found == sessions->end()) return failure(kNotRunning);
    bridge = found->second.bridge_stream;
  }
  auto stream = bridge->lock();
  if (stream.was_poisoned()) return failure("Claude permission bridge lock poisoned");
  if (!stream->has_value()) return failure("Claude permission bridge is not connected");
  const Json response =
      Json::object({{"request_id", request_id}, {"result", result}, {"type", "response"}});
  return write_json_line((*stream)->get(), response);
}

std::expected<ClaudeManager::ControlReplyRecord, std::string> ClaudeManager::control_exchange(
    const std::string& session_id, std::string_view capability_check, const Json& body,
    std::chrono::milliseconds wait) {
  ClaudeInput input;
  std::shared_ptr<PendingRequests> pending;
  std::filesystem::path executable;
  {
    auto sessions = sessions_->lock();
    if (sessions.was_poisoned()) return failure(kLockPoisoned);
    const auto found = sessions->find(session_id);
    if (found == sessions->end()) {
      return failure(
          "Claude session is not running. Wait for it to start, then refresh MCP servers.");
    }
    input = found->second.input;
    pending = found->second.pending_requests;
    executable = found->second.executable_path;
  }
  if (!tool_compatibility::agent_capability_available("claude", executable, capability_check)) {
    return failure(
        "This Claude Code version does not support this MCP action. Update Claude Code and "
        "resume this session.");
  }
  const std::string request_id = fmt::format("quorvanta-mcp-{}", next_mcp_request.fetch_add(1));
  auto reply = std::make_shared<ControlReply>();
  {
    auto table = pending->lock();
    if (table.was_poisoned()) return failure("Claude control lock poisoned");
    if (table->size() >= kMaxPendingControlRequests) {
      return failure("Another MCP action is still pending. Try again shortly.");
    }
    table->insert_or_assign(request_id, ControlReplySender(reply));
  }
  const auto forget = [&] {
    auto table = pending->lock();
    if (!table.was_poisoned()) table->erase(request_id);
  };
  if (auto sent = send_json(input, control_request(body, request_id)); !sent) {
    forget();
    return std::unexpected(sent.error());
  }
  auto answer = reply->wait_for(wait);
  forget();
  if (answer) return ControlReplyRecord{std::move(*answer), std::move(executable)};
  if (answer.error() == ControlReply::Ending::TimedOut) {
    return failure("Claude MCP action timed out. Refresh server status before retrying.");
  }
  return failure(
      "Claude session ended while the MCP action was pending. Resume the session and refresh "
      "server status.");
}

}  // namespace quorvanta::claude
