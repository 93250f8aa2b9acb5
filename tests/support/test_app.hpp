#pragma once
// An application as the window would have it, without the window: an
// application handle over a recording event sink and a Dispatcher with every command.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/application.hpp"
#include "app_events/event_sink.hpp"
#include "commands/dispatcher.hpp"

namespace quorvanta::testing {

class RecordingEventSink final : public app_events::EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

struct TestApp {
  RecordingEventSink events;
  app::Application handle{events};
  commands::Dispatcher dispatcher{handle, commands::build_command_registry(), 4, 4};

  commands::Answer call(std::string_view name, Json arguments = Json::object()) {
    return dispatcher.call(name, std::move(arguments));
  }
};

}  // namespace quorvanta::testing
