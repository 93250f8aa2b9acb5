#pragma once
// One running Claude Code child and the handles through which commands, its
// reader thread and its permission listener reach it.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "agent_process/agent_process.hpp"
#include "claude/claude_input.hpp"
#include "claude/control_reply.hpp"
#include "claude/permission_bridge.hpp"
#include "support/poisonable_mutex.hpp"

namespace quorvanta::claude {

struct ClaudeSession {
  // Claude Code's own conversation ID: the resume ID at start, then the one
  // its system records report.
  std::optional<std::string> agent_session_id;
  ClaudeInput input;
  agent_process::SharedChild child;
  BridgeStreamSlot bridge_stream;
  std::filesystem::path bridge_config_path;
  std::string cwd;
  std::filesystem::path executable_path;
  std::shared_ptr<PendingRequests> pending_requests;
  // Closed with the session: the listener and its connection end with it.
  std::unique_ptr<PermissionListener> bridge_listener;
};

using SessionMap = support::PoisonableMutex<std::map<std::string, ClaudeSession>>;
using SharedSessionMap = std::shared_ptr<SessionMap>;

// The first half of every ending of a session: waiting control requests
// fail as ended and the configuration file goes.
void abandon_requests(ClaudeSession& session);

// The last half, once its child was stopped (so that the prompt server can
// hold up nobody): the bridge closes and its listener thread is joined.
void close_bridge(ClaudeSession& session);

}  // namespace quorvanta::claude
