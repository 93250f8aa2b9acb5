/*
 * Runs this executable as the permission prompt server when its arguments carry the marker.
 * serve_role connects to the application's socket, authenticates, and starts two detached threads
 * that feed standard input and the bridge into one shared channel. The calling thread then handles
 * that channel until serve_permission_messages returns. A startup failure comes back as fixed text
 * and ends up on standard error.
 */
#include "claude/permission_prompt_role.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "claude/permission_bridge.hpp"
#include "claude/permission_prompt_server.hpp"
#include "claude/permission_token.hpp"
#include "claude/private_socket.hpp"
#include "support/utf8.hpp"

namespace quorvanta::claude {
namespace {

// Starts a thread that outlives this call: the role ends with its main loop,
// and the process exit takes the forwarding threads with it.
bool start_detached(auto body) {
  // The thread constructor throws when the system has no thread to give; callers get false
  // instead.
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The role from its socket argument on; the failure text, if any, for standard error.
std::optional<std::string_view> serve_role(std::span<const std::string> arguments) {
  // The size is checked first, so a missing path fails like an invalid one.
  const auto socket = arguments.size() > 2 ? parse_bridge_socket(arguments[2]) : std::nullopt;
  if (!socket) return "Quorvanta permission MCP server received an invalid bridge socket.";
  auto bridge = connect_to_private_socket(*socket);
  if (!bridge) return "Quorvanta permission MCP server could not connect to the application.";
  const char* token = std::getenv(std::string(kPermissionTokenVariable).c_str());
  if (token == nullptr || !support::utf8::is_valid(token)) {
    return "Quorvanta permission MCP server is missing its bridge credential.";
  }
  const Json authenticate = Json::object({{"token", token}, {"type", "authenticate"}});
  // This must be the first line sent: the listener drops a connection whose first line is anything
  // else.
  if (!write_json_line(bridge->get(), authenticate)) {
    return "Quorvanta permission MCP server could not authenticate the application connection.";
  }
  // The reading thread gets a handle of its own, so it stays valid when `bridge` is closed on
  // return from this function.
  auto bridge_reader = duplicate_socket(bridge->get());
  if (!bridge_reader) {
    return "Quorvanta permission MCP server could not clone its application connection.";
  }
  const auto connection_id = random_permission_token();
  if (!connection_id) return "Quorvanta permission MCP server could not assign a connection ID.";

  // Shared ownership, because the detached threads may still use the channel after this function
  // has returned.
  auto channel = std::make_shared<PermissionChannel>();
  const bool started =
      start_detached([channel] {
        support::BufferedReader input(STDIN_FILENO);
        forward_permission_messages(input, kBridgeLineLimit, *channel,
                                    false);
      }) &&
      start_detached([channel, socket = std::move(*bridge_reader)] {
        support::BufferedReader responses(socket.get());
        forward_permission_messages(responses, kBridgeLineLimit, *channel, true);
      });
  if (!started) return "Quorvanta permission MCP server could not start its forwarding threads.";
  serve_permission_messages(*channel, bridge->get(), STDOUT_FILENO, *connection_id);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> parse_bridge_socket(std::string_view text) {
  // An embedded NUL would cut the path short in system calls: "/run/a", NUL, "b" would name
  // "/run/a". Empty and relative paths fail the first test.
  if (!text.starts_with('/') || text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::filesystem::path(text);
}

bool run_permission_prompt_server(std::span<const std::string> arguments) {
  if (arguments.size() < 2 || arguments[1] != kPermissionPromptMarker) return false;
  // A reader that went away shows as a failed write, never as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (const auto failure = serve_role(arguments)) {
    // A string_view need not end in NUL, so its length is passed along.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(failure->size()), failure->data());
  }
  // True means the role was taken, even when it failed; false is kept for arguments without the
  // marker.
  return true;
}

bool run_claude_permission_prompt_server(std::span<const std::string> arguments) {
  return run_permission_prompt_server(arguments);
}

}  // namespace quorvanta::claude
