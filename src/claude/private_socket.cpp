#include "claude/private_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "support/process.hpp"

namespace quorvanta::claude {
namespace {

constexpr std::string_view kSocketName = "bridge";

std::string last_error() { return support::system_error_text(errno); }

std::filesystem::path base_directory() {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    std::error_code error;
    if (value != nullptr && *value == '/' && std::filesystem::is_directory(value, error)) {
      return value;
    }
  }
  return "/tmp";
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    return std::unexpected(std::string("socket path is too long: ") + path.string());
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

}  // namespace

PrivateSocketDirectory& PrivateSocketDirectory::operator=(PrivateSocketDirectory&& other) noexcept {
  if (this != &other) {
    remove();
    directory_ = std::exchange(other.directory_, {});
  }
  return *this;
}

void PrivateSocketDirectory::remove() {
  if (directory_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
  directory_.clear();
}

std::expected<PrivateSocket, std::string> listen_on_private_socket() {
  std::string pattern = (base_directory() / "quorvanta-bridge-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_error());
  PrivateSocket made{{}, std::filesystem::path(pattern) / kSocketName,
                     PrivateSocketDirectory(pattern)};
  const auto address = socket_address(made.path);
  if (!address) return std::unexpected(address.error());
  made.listener = support::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!made.listener) return std::unexpected(last_error());
  if (::bind(made.listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
          0 ||
      ::listen(made.listener.get(), SOMAXCONN) != 0) {
    return std::unexpected(last_error());
  }
  return made;
}

std::expected<support::UniqueFd, std::string> connect_to_private_socket(
    const std::filesystem::path& path) {
  const auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  support::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(last_error());
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(last_error());
  }
  return socket;
}

std::optional<uid_t> peer_uid(int socket_fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

bool peer_allowed(std::optional<uid_t> peer, uid_t own) { return peer.has_value() && *peer == own; }

std::expected<support::UniqueFd, std::string> duplicate_socket(int socket_fd) {
  support::UniqueFd copy(::fcntl(socket_fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected(last_error());
  return copy;
}

}  // namespace quorvanta::claude
