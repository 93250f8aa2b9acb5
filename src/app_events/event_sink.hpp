#pragma once
// Where core sends events for the interface. The window forwards them to the
// page; tests record them.

#include <string_view>

#include "support/json.hpp"

namespace quorvanta::app_events {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace quorvanta::app_events
