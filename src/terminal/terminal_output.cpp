#include "terminal/terminal_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include "app_diagnostics/app_diagnostics.hpp"
#include "terminal/utf8_stream.hpp"

namespace quorvanta::terminal {
namespace {

// Blocks until output is there; 0 at the end of output or on an error. Once
// `stop_fd` is readable, answers only what is there already, then 0.
ssize_t read_some(int fd, int stop_fd, char* buffer, std::size_t size) {
  while (true) {
    std::array<pollfd, 2> ready{{{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}}};
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (ready[1].revents != 0) {
      pollfd output{fd, POLLIN, 0};
      if (::poll(&output, 1, 0) <= 0 || (output.revents & POLLIN) == 0) return 0;
    }
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR && errno != EAGAIN) return 0;
  }
}

// The exit code once the child has ended. The terminal closes a moment before
// the child can be collected, so a child that is ending gets a few short looks.
std::string exit_status_text(const SharedChild& child) {
  for (int look = 0; look < 5; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto guard = child->lock();
    if (guard.was_poisoned() || !guard->has_value()) return "unknown";
    auto status = (*guard)->try_wait();
    if (!status) return "unknown";
    if (status->has_value()) return std::to_string(**status);
  }
  return "unknown";
}

}  // namespace

void to_json(Json& json, const TerminalOutput& output) {
  json = Json::object();
  json["sessionId"] = output.session_id;
  json["data"] = output.data;
  json["exited"] = output.exited;
}

std::string terminal_event_name(std::string_view session_id) {
  return "quorvanta:terminal-output:" + std::string(session_id);
}

void EventRelay::attach(app_events::EventSink& sink) {
  std::lock_guard lock(mutex_);
  sink_ = &sink;
}

void EventRelay::detach() {
  std::lock_guard lock(mutex_);
  sink_ = nullptr;
}

void EventRelay::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  if (sink_ == nullptr) return;
  try {
    sink_->emit(event, payload);
  } catch (...) {  // a failed emission is dropped
  }
}

void read_terminal_output(support::UniqueFd reader, std::shared_ptr<EventRelay> events,
                          std::string session_id, std::string event_name, SharedChild child,
                          ReaderGroup::Membership membership) {
  std::array<char, kOutputBufferBytes> buffer;
  Utf8Stream decoder;
  auto send = [&](std::string data, bool exited) {
    events->emit(event_name, Json(TerminalOutput{session_id, std::move(data), exited}));
  };
  while (true) {
    // Held bytes of a cut character count toward the bound of the next event.
    const auto got = read_some(reader.get(), membership.stop_fd(), buffer.data(),
                               buffer.size() - decoder.pending());
    if (got <= 0) break;
    auto text = decoder.decode(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (!text.empty()) send(std::move(text), false);
  }
  if (auto rest = decoder.finish(); !rest.empty()) send(std::move(rest), false);
  app_diagnostics::log("terminal_exited", "exit_code=" + exit_status_text(child));
  send("", true);
}

}  // namespace quorvanta::terminal
