/*
 * Opens TCP sockets that are bound or connected to the IPv4 loopback address only, so other
 * machines cannot reach them. A server listens first, asks local_port for its number, and a client
 * connects with that. Failures come back as the system's error text.
 */
#include "claude/loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "support/process.hpp"

namespace quorvanta::claude {
namespace {

// Must run straight after the failed call, before another one changes errno.
std::string last_error() { return support::system_error_text(errno); }

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

std::expected<support::UniqueFd, std::string> listen_on_loopback() {
  // SOCK_CLOEXEC keeps programs started later from inheriting the socket.
  support::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(last_error());
  // Port 0 lets the system pick a free port.
  const sockaddr_in address = loopback_address(0);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), SOMAXCONN) != 0) {
    return std::unexpected(last_error());
  }
  return socket;
}

std::expected<std::uint16_t, std::string> local_port(int socket_fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(last_error());
  }
  return ntohs(address.sin_port);
}

std::expected<support::UniqueFd, std::string> connect_to_loopback(std::uint16_t port) {
  support::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(last_error());
  const sockaddr_in address = loopback_address(port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(last_error());
  }
  return socket;
}

std::expected<support::UniqueFd, std::string> duplicate_socket(int socket_fd) {
  // Both descriptors refer to the same socket, so shutting it down through one affects the other,
  // while closing one leaves the other open.
  support::UniqueFd copy(::fcntl(socket_fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected(last_error());
  return copy;
}

}  // namespace quorvanta::claude
