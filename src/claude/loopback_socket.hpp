#pragma once
// TCP sockets on 127.0.0.1 for the permission bridge; every descriptor is
// close-on-exec. Errors are the operating system's descriptions.

#include <cstdint>
#include <expected>
#include <string>

#include "support/unique_fd.hpp"

namespace quorvanta::claude {

// A listener on 127.0.0.1 at a port the system chooses.
std::expected<support::UniqueFd, std::string> listen_on_loopback();

// The port a socket is bound to.
std::expected<std::uint16_t, std::string> local_port(int socket_fd);

std::expected<support::UniqueFd, std::string> connect_to_loopback(std::uint16_t port);

// A second handle of the same socket.
std::expected<support::UniqueFd, std::string> duplicate_socket(int socket_fd);

}  // namespace quorvanta::claude
