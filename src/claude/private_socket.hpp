#pragma once
// The permission bridge's socket: a Unix-domain socket in a fresh 0700
// directory of this program's own, so that only this user's processes can
// reach it, and a peer is accepted only when the kernel says it runs as this
// user. Every descriptor is close-on-exec; errors are the operating system's
// descriptions.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "support/unique_fd.hpp"

namespace quorvanta::claude {

// The directory holding the socket; removed, with what it holds, when this goes.
class PrivateSocketDirectory {
 public:
  PrivateSocketDirectory() = default;
  explicit PrivateSocketDirectory(std::filesystem::path directory) : directory_(std::move(directory)) {}
  PrivateSocketDirectory(PrivateSocketDirectory&& other) noexcept
      : directory_(std::exchange(other.directory_, {})) {}
  PrivateSocketDirectory& operator=(PrivateSocketDirectory&& other) noexcept;
  PrivateSocketDirectory(const PrivateSocketDirectory&) = delete;
  PrivateSocketDirectory& operator=(const PrivateSocketDirectory&) = delete;
  ~PrivateSocketDirectory() { remove(); }

  [[nodiscard]] const std::filesystem::path& path() const { return directory_; }

 private:
  void remove();
  std::filesystem::path directory_;
};

struct PrivateSocket {
  support::UniqueFd listener;
  std::filesystem::path path;  // the socket's own path, inside `directory`
  PrivateSocketDirectory directory;
};

// A listener in a new directory made by mkdtemp (0700) under
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::expected<PrivateSocket, std::string> listen_on_private_socket();

std::expected<support::UniqueFd, std::string> connect_to_private_socket(
    const std::filesystem::path& path);

// The user id the connected peer runs as (SO_PEERCRED); none when unknown.
std::optional<uid_t> peer_uid(int socket_fd);

// A peer is served only when its user id is known and is `own`.
bool peer_allowed(std::optional<uid_t> peer, uid_t own);

// A second handle of the same socket.
std::expected<support::UniqueFd, std::string> duplicate_socket(int socket_fd);

}  // namespace quorvanta::claude
