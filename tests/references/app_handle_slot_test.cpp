#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "references/app_handle_slot.hpp"
#include "support/test_app.hpp"

namespace quorvanta::references {
namespace {

using testing::RecordingEventSink;

std::vector<int> numbers(const RecordingEventSink& sink) {
  std::vector<int> seen;
  for (const auto& [name, payload] : sink.events()) seen.push_back(payload.get<int>());
  return seen;
}

// Background threads send events through the stored handle; one that has
// gone must never be reached, and the next application takes its place.
TEST(AppHandleSlot, EventsReachTheStoredHandleUntilItEnds) {
  RecordingEventSink first_events;
  RecordingEventSink second_events;
  std::optional<app::Application> second;
  {
    app::Application first(first_events);
    set_app_handle(first);
    emit_app_event("count", Json(1));
    second.emplace(second_events);
    set_app_handle(*second);  // one is stored already: discarded
    emit_app_event("count", Json(2));
  }
  emit_app_event("count", Json(3));  // no handle: goes nowhere
  set_app_handle(*second);
  emit_app_event("count", Json(4));

  EXPECT_EQ(numbers(first_events), (std::vector<int>{1, 2}));
  EXPECT_EQ(numbers(second_events), (std::vector<int>{4}));
}

}  // namespace
}  // namespace quorvanta::references
