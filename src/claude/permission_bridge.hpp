#pragma once
// The application's side of the permission bridge: the private socket a
// session's prompt server connects back to, the credential it must present,
// the MCP configuration file that tells Claude Code how to start it, and the
// line protocol both sides speak.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "claude/private_socket.hpp"
#include "support/buffered_reader.hpp"
#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::app_events {
class AppHandle;
}

namespace quorvanta::claude {

inline constexpr std::string_view kPermissionServerName = "quorvanta_permission";
inline constexpr std::string_view kPermissionTokenVariable = "QUORVANTA_PERMISSION_TOKEN";
// The first line of a connection: its bound and the time it may take.
inline constexpr std::size_t kAuthenticationLineLimit = 1024;
inline constexpr std::chrono::seconds kAuthenticationTimeLimit{2};
// Any later line; a longer one ends the connection like end of stream.
inline constexpr std::size_t kBridgeLineLimit = 16 * 1024 * 1024;

struct PermissionBridge {
  std::filesystem::path config_path;
  PrivateSocket socket;
  std::string token;  // 64 hexadecimal characters
};

// The authenticated connection of a session's prompt server, when one is
// open: a second handle of the socket the listener reads. Responses are
// written through it while its lock is held.
using BridgeStream = support::PoisonableMutex<std::optional<support::UniqueFd>>;
using BridgeStreamSlot = std::shared_ptr<BridgeStream>;

// Binds the listener, draws the token and writes the MCP configuration file
// (exclusively created, mode 0600) for a session ID its caller validated.
std::expected<PermissionBridge, std::string> permission_bridge(std::string_view session_id);

// The configuration object written into that file.
Json permission_bridge_config(const std::filesystem::path& socket_path, std::string_view session_id,
                              const std::string& executable, const std::string& token);

// One line of at most `limit` bytes, its line feed included and kept; none at
// end of stream (even after some bytes), on a read failure, past the limit,
// or when the line is not UTF-8.
std::optional<std::string> read_bounded_line(support::BufferedReader& reader, std::size_t limit);

// True when the line is an authenticate message carrying exactly this token.
bool permission_bridge_authenticates(std::string_view line, std::string_view token);

// Writes the value compactly, keys sorted, and one line feed.
std::expected<void, std::string> write_json_line(int fd, const Json& value);

// The listener thread of one session. Closing it (or letting it go) shuts the
// listener and any open connection and ends the thread.
class PermissionListener {
 public:
  PermissionListener(support::UniqueFd stop_signal, std::thread thread)
      : stop_signal_(std::move(stop_signal)), thread_(std::move(thread)) {}
  PermissionListener(PermissionListener&&) noexcept = default;
  PermissionListener& operator=(PermissionListener&& other) noexcept;
  PermissionListener(const PermissionListener&) = delete;
  PermissionListener& operator=(const PermissionListener&) = delete;
  ~PermissionListener() { close(); }

  void close();

 private:
  support::UniqueFd stop_signal_;
  std::thread thread_;
};

// Starts the thread that accepts the prompt server (a peer of another user is
// closed unheard, and any number may wait), checks its credential,
// fills `bridge_stream` while it is connected and turns its requests and
// cancellations into events on the session's channel. A connection's first
// line must arrive within `first_line_time`.
std::expected<PermissionListener, std::string> listen_for_permission_requests(
    PrivateSocket socket, app_events::AppHandle& app, std::string session_id,
    BridgeStreamSlot bridge_stream, std::string token,
    std::chrono::milliseconds first_line_time = kAuthenticationTimeLimit);

}  // namespace quorvanta::claude
