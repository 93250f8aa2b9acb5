#pragma once
// Helpers for tests that speak to the permission bridge over its real
// socket and wait for the events it sends.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "claude/private_socket.hpp"
#include "support/json.hpp"
#include "support/test_app.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::claude::test {

using namespace std::chrono_literals;

inline support::UniqueFd connect_client(const std::filesystem::path& socket) {
  auto connection = connect_to_private_socket(socket);
  EXPECT_TRUE(connection.has_value()) << connection.error();
  return connection ? std::move(*connection) : support::UniqueFd();
}

// Whether a listener answers at the socket's path.
inline bool listening_here(const std::filesystem::path& socket) {
  return connect_to_private_socket(socket).has_value();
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
