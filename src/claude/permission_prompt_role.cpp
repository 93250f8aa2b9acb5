#include "claude/permission_prompt_role.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "claude/loopback_socket.hpp"
#include "claude/permission_bridge.hpp"
#include "claude/permission_prompt_server.hpp"
#include "claude/permission_token.hpp"
#include "support/utf8.hpp"

namespace quorvanta::claude {
namespace {

// Starts a thread that outlives this call: the role ends with its main loop,
// and the process exit takes the forwarding threads with it.
bool start_detached(auto body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The role from its port argument on; the failure text, if any, for standard error.
std::optional<std::string_view> serve_role(std::span<const std::string> arguments) {
  const auto port = arguments.size() > 2 ? parse_bridge_port(arguments[2]) : std::nullopt;
  if (!port) return "Quorvanta permission MCP server received an invalid bridge port.";
  auto bridge = connect_to_loopback(*port);
  if (!bridge) return "Quorvanta permission MCP server could not connect to the application.";
  const char* token = std::getenv(std::string(kPermissionTokenVariable).c_str());
  if (token == nullptr || !support::utf8::is_valid(token)) {
    return "Quorvanta permission MCP server is missing its bridge credential.";
  }
  const Json authenticate = Json::object({{"token", token}, {"type", "authenticate"}});
  if (!write_json_line(bridge->get(), authenticate)) {
    return "Quorvanta permission MCP server could not authenticate the application connection.";
  }
  auto bridge_reader = duplicate_socket(bridge->get());
  if (!bridge_reader) {
    return "Quorvanta permission MCP server could not clone its application connection.";
  }
  const auto connection_id = random_permission_token();
  if (!connection_id) return "Quorvanta permission MCP server could not assign a connection ID.";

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

std::optional<std::uint16_t> parse_bridge_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool run_permission_prompt_server(std::span<const std::string> arguments) {
  if (arguments.size() < 2 || arguments[1] != kPermissionPromptMarker) return false;
  // A reader that went away shows as a failed write, never as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (const auto failure = serve_role(arguments)) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(failure->size()), failure->data());
  }
  return true;
}

bool run_claude_permission_prompt_server(std::span<const std::string> arguments) {
  return run_permission_prompt_server(arguments);
}

}  // namespace quorvanta::claude
