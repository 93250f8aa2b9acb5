// The listener thread of one session's permission bridge.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "claude/claude_event.hpp"
#include "claude/private_socket.hpp"
#include "claude/permission_bridge.hpp"
#include "support/process.hpp"

namespace quorvanta::claude {
namespace {

// How often a waiting connection looks whether the relaying one has ended.
constexpr int kSlotRecheckMilliseconds = 20;
// How long accepting rests when this process has no descriptor left; waiting
// connections give theirs back within their time limit.
constexpr int kDescriptorRestMilliseconds = 20;

// Every waiting connection holds a descriptor: the soft limit goes up to the
// hard one, so that a crowd of them does not turn the next client away.
void raise_descriptor_limit() {
  static std::once_flag raised;
  std::call_once(raised, [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
  });
}

class Listener {
 public:
  Listener(PrivateSocket socket, int stop_signal, app_events::AppHandle& app,
           std::string session_id, BridgeStreamSlot bridge_stream, std::string token,
           std::chrono::milliseconds first_line_time)
      : socket_(std::move(socket)),
        stop_signal_(stop_signal),
        app_(app),
        session_id_(std::move(session_id)),
        event_name_(claude_event_name(session_id_)),
        bridge_stream_(std::move(bridge_stream)),
        token_(std::move(token)),
        first_line_time_(first_line_time) {}

  // Each connection is served on a thread of its own, so a client that
  // connects and says nothing holds only its own thread, for its own two
  // seconds, and never the next client's. A peer that is not this user is
  // closed unheard.
  void run() {
    const uid_t own = ::geteuid();
    while (auto connection = accept_next()) {
      join_finished();
      if (!peer_allowed(peer_uid(connection->get()), own)) continue;
      auto done = std::make_shared<std::atomic<bool>>(false);
      try {
        connections_.push_back({std::thread([this, done, fd = std::move(*connection)]() mutable {
                                  serve(std::move(fd));
                                  done->store(true);
                                }),
                                done});
      } catch (const std::system_error&) {
        // No thread to serve it: the connection was closed with the lambda.
      }
    }
    socket_.listener.reset();  // new clients are refused from here on
    for (auto& connection : connections_) connection.thread.join();
  }

 private:
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void join_finished() {
    std::erase_if(connections_, [](Connection& connection) {
      if (!connection.done->load()) return false;
      connection.thread.join();
      return true;
    });
  }

  // The next connection; none once the listener fails or is told to stop.
  std::optional<support::UniqueFd> accept_next() {
    for (;;) {
      pollfd watched[2] = {{socket_.listener.get(), POLLIN, 0}, {stop_signal_, POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (watched[1].revents != 0) return std::nullopt;
      support::UniqueFd connection(
          ::accept4(socket_.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection) return connection;
      // A client that gave up before it was accepted is no failure of ours.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        pollfd stop{stop_signal_, POLLIN, 0};
        if (::poll(&stop, 1, kDescriptorRestMilliseconds) != 0) return std::nullopt;
        continue;
      }
      return std::nullopt;
    }
  }

  void serve(support::UniqueFd connection) {
    support::BufferedReader reader(connection.get());
    reader.set_stop_signal(stop_signal_);
    // The whole first line must arrive in time, however it is split.
    reader.set_deadline(std::chrono::steady_clock::now() + first_line_time_);
    const auto first = read_bounded_line(reader, kAuthenticationLineLimit);
    if (!first || !permission_bridge_authenticates(*first, token_)) return;
    reader.set_deadline(std::nullopt);
    auto second = duplicate_socket(connection.get());
    if (!second || !take_slot(*second)) return;
    while (auto line = read_bounded_line(reader, kBridgeLineLimit)) relay(*line);
    ::shutdown(connection.get(), SHUT_RDWR);
    auto slot = bridge_stream_->lock();
    if (!slot.was_poisoned()) slot->reset();
  }

  // One authenticated connection relays at a time: a later one waits until
  // the slot is free, or until the listener is told to stop.
  bool take_slot(support::UniqueFd& stream) {
    for (;;) {
      {
        auto slot = bridge_stream_->lock();
        if (slot.was_poisoned()) return false;
        if (!slot->has_value()) {
          *slot = std::move(stream);
          return true;
        }
      }
      pollfd stop{stop_signal_, POLLIN, 0};
      if (::poll(&stop, 1, kSlotRecheckMilliseconds) != 0) return false;
    }
  }

  void relay(const std::string& line) {
    const Json message = Json::parse(line, nullptr, false);
    if (!message.is_object()) return;
    const auto type = message.find("type");
    const auto request_id = message.find("request_id");
    if (type == message.end() || !type->is_string()) return;
    if (request_id == message.end() || !request_id->is_string()) return;
    ClaudeEvent event{.session_id = session_id_};
    if (*type == "request") {
      event.kind = "interaction/request";
      event.request_method = "can_use_tool";
    } else if (*type == "cancel") {
      event.kind = "interaction/cancelled";
    } else {
      return;
    }
    event.request_id = request_id->get<std::string>();
    if (const auto data = message.find("data"); data != message.end()) event.data = *data;
    emit(app_, event_name_, event);
  }

  PrivateSocket socket_;
  int stop_signal_;
  app_events::AppHandle& app_;
  std::string session_id_;
  std::string event_name_;
  BridgeStreamSlot bridge_stream_;
  std::string token_;
  std::chrono::milliseconds first_line_time_;
  std::vector<Connection> connections_;  // the accepting thread's alone
};

}  // namespace

PermissionListener& PermissionListener::operator=(PermissionListener&& other) noexcept {
  if (this != &other) {
    close();
    stop_signal_ = std::move(other.stop_signal_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void PermissionListener::close() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  while (::write(stop_signal_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
  stop_signal_.reset();
}

std::expected<PermissionListener, std::string> listen_for_permission_requests(
    PrivateSocket socket, app_events::AppHandle& app, std::string session_id,
    BridgeStreamSlot bridge_stream, std::string token, std::chrono::milliseconds first_line_time) {
  raise_descriptor_limit();
  support::UniqueFd stop_signal(::eventfd(0, EFD_CLOEXEC));
  if (!stop_signal) {
    return std::unexpected(fmt::format("failed to start Claude permission listener: {}",
                                       support::system_error_text(errno)));
  }
  auto state = std::make_unique<Listener>(std::move(socket), stop_signal.get(), app,
                                          std::move(session_id), std::move(bridge_stream),
                                          std::move(token), first_line_time);
  try {
    std::thread thread([state = std::move(state)] { state->run(); });
    return PermissionListener(std::move(stop_signal), std::move(thread));
  } catch (const std::system_error& error) {
    return std::unexpected(
        fmt::format("failed to start Claude permission listener: {}", error.what()));
  }
}

}  // namespace quorvanta::claude
