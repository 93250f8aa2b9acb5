// Preparing one session's bridge: listener, token and configuration file.

#include "claude/permission_bridge.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "claude/permission_prompt_role.hpp"
#include "claude/permission_token.hpp"
#include "claude/private_socket.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::claude {
namespace {

// The length of the random part of the configuration file's name.
constexpr std::size_t kFileNameRandomLength = 16;

// The link leads to the binary now running, which the configuration names as the command to start.
// The path becomes a JSON string there, hence the UTF-8 check.
std::expected<std::string, std::string> running_executable() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  if (!support::utf8::is_valid(path.native())) {
    return std::unexpected(std::string("the executable's path is not valid UTF-8"));
  }
  return path.native();
}

// TMPDIR when set, else /tmp; whether it exists shows when the file is created.
std::filesystem::path temporary_directory() {
  const char* named = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the file name would be relative to the working
  // directory.
  return named != nullptr && *named != '\0' ? std::filesystem::path(named) : "/tmp";
}

std::expected<void, std::string> write_config_file(const std::filesystem::path& path,
                                                   const std::string& text) {
  // O_EXCL makes an existing name, even a symbolic link, an error, so the token never lands in a
  // file someone else put there.
  support::UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) {
    return std::unexpected(fmt::format("failed to create Claude permission bridge config: {}",
                                       support::system_error_text(errno)));
  }
  int error = 0;
  // The umask can take bits away from the mode given to open: 0277 would leave 0400. Setting it
  // again before anything is written makes it exactly 0600.
  if (::fchmod(file.get(), 0600) != 0) {
    error = errno;
  } else if (auto written = support::files::write_descriptor(file.get(), text); !written) {
    error = written.error();
  }
  // Closed by hand because a write error may surface only here and a destructor could not report
  // it. After an earlier error the descriptor stays with `file`, which closes it on return.
  if (error == 0 && ::close(file.release()) != 0) error = errno;
  if (error != 0) {
    // A half-written file holding the token would only mislead whoever finds it.
    std::error_code ignored;
    // Removal has its own error code, so it neither throws nor replaces the error that is
    // reported.
    std::filesystem::remove(path, ignored);
    return std::unexpected(fmt::format("failed to write Claude permission bridge config: {}",
                                       support::system_error_text(error)));
  }
  return {};
}

}  // namespace

Json permission_bridge_config(const std::filesystem::path& socket_path, std::string_view session_id,
                              const std::string& executable, const std::string& token) {
  Json server = Json::object();
  // The order is a contract with the prompt server: after the program name, the marker arrives as
  // arguments[1] and the socket path as arguments[2].
  server["args"] = Json::array(
      {std::string(kPermissionPromptMarker), socket_path.string(), std::string(session_id)});
  server["command"] = executable;
  // The token goes through the environment, since a plain process listing shows the arguments.
  server["env"] = Json::object({{std::string(kPermissionTokenVariable), token}});
  server["type"] = "stdio";
  Json servers = Json::object();
  servers[std::string(kPermissionServerName)] = std::move(server);
  return Json::object({{"mcpServers", std::move(servers)}});
}

// The socket comes first because the configuration must name its path. The file is written last,
// so whoever starts the prompt server from it finds a listener already bound, and a failure before
// that leaves no file behind.
std::expected<PermissionBridge, std::string> permission_bridge(std::string_view session_id) {
  auto socket = listen_on_private_socket();
  if (!socket) {
    return std::unexpected(
        fmt::format("failed to start Claude permission bridge: {}", socket.error()));
  }
  if (!support::utf8::is_valid(socket->path.native())) {
    return std::unexpected(std::string(
        "failed to start Claude permission bridge: the socket's path is not valid UTF-8"));
  }
  const auto executable = running_executable();
  if (!executable) {
    return std::unexpected(
        fmt::format("failed to locate Quorvanta permission bridge: {}", executable.error()));
  }
  auto token = random_permission_token();
  if (!token) return std::unexpected(token.error());
  // The name is visible to every user; its random part is drawn apart from the token.
  const auto name_part = random_permission_token();
  if (!name_part) return std::unexpected(name_part.error());

  auto path =
      temporary_directory() / fmt::format("quorvanta-claude-permission-{}-{}.json", session_id,
                                          name_part->substr(0, kFileNameRandomLength));
  // Must be built before the return below moves the socket and the token away.
  const auto text = support::json::to_sorted_compact_text(
      permission_bridge_config(socket->path, session_id, *executable, *token));
  if (auto written = write_config_file(path, text); !written) {
    return std::unexpected(written.error());
  }
  return PermissionBridge{std::move(path), std::move(*socket), std::move(*token)};
}

}  // namespace quorvanta::claude
