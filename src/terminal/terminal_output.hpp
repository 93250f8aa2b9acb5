#pragma once
// A terminal session's output on its way to the interface: one detached
// reader thread per session sends each read as an event
// "quorvanta:terminal-output:{sessionId}", then one end event. The manager's
// reader group ends the readers that still run when the manager ends.

#include <memory>
#include <mutex>
#include <string>

#include "app_events/event_sink.hpp"
#include "support/json.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/unique_fd.hpp"
#include "terminal/pty.hpp"
#include "terminal/reader_group.hpp"

namespace quorvanta::terminal {

inline constexpr std::size_t kOutputBufferBytes = 8192;

struct TerminalOutput {
  std::string session_id;
  std::string data;
  bool exited = false;
};
void to_json(Json& json, const TerminalOutput& output);

std::string terminal_event_name(std::string_view session_id);

// Where reader threads send their events. The owner detaches it before the
// sink goes; a reader that outlives that sends nothing more.
class EventRelay {
 public:
  explicit EventRelay(app_events::EventSink* sink = nullptr) : sink_(sink) {}
  void attach(app_events::EventSink& sink);
  void detach();
  void emit(std::string_view event, const Json& payload);

 private:
  std::mutex mutex_;
  app_events::EventSink* sink_;
};

using SharedChild = std::shared_ptr<support::PoisonableMutex<std::optional<PtyChild>>>;

// The body of a session's reader thread. It owns everything it touches: the
// master-side reader, its share of the relay, of the child and its membership
// of the manager's reader group, which it leaves when it returns.
void read_terminal_output(support::UniqueFd reader, std::shared_ptr<EventRelay> events,
                          std::string session_id, std::string event_name, SharedChild child,
                          ReaderGroup::Membership membership);

}  // namespace quorvanta::terminal
