#pragma once
// Helpers for tests that speak to the permission bridge over real loopback
// sockets and wait for the events it sends.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "claude/loopback_socket.hpp"
#include "support/json.hpp"
#include "support/test_app.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::claude::test {

using namespace std::chrono_literals;

inline support::UniqueFd connect_client(std::uint16_t port) {
  auto socket = connect_to_loopback(port);
  EXPECT_TRUE(socket.has_value()) << socket.error();
  return socket ? std::move(*socket) : support::UniqueFd();
}

// Whether this process holds a socket listening on the loopback port. Asked
// instead of connecting: another test process may listen on the same port
// once this one has let it go.
inline bool listening_here(std::uint16_t port) {
  std::set<std::string> listeners;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
        inode;
    const auto colon = local.find(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) listeners.insert(inode);
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.starts_with("socket:[") && listeners.contains(target.substr(8, target.size() - 9))) {
      return true;
    }
  }
  return false;
}

inline void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// True when the peer closes the connection within the time: a read gives end
// of stream or a reset. Bytes the peer sends meanwhile are read and dropped.
inline bool closed_by_peer(int fd, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
    char byte[256];
    const ssize_t got = ::recv(fd, byte, sizeof byte, 0);
    if (got <= 0) return true;
  }
}

// The events recorded so far once there are at least `count` of them, or
// after the time has passed.
inline std::vector<std::pair<std::string, Json>> wait_for_events(
    const testing::RecordingEventSink& sink, std::size_t count,
    std::chrono::milliseconds within = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + within;
  auto events = sink.events();
  while (events.size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
    events = sink.events();
  }
  return events;
}

inline std::string authenticate_line(std::string_view token) {
  return support::json::to_sorted_compact_text(
             Json::object({{"token", token}, {"type", "authenticate"}})) +
         "\n";
}

}  // namespace quorvanta::claude::test
