#include "references/app_handle_slot.hpp"

#include <mutex>

namespace quorvanta::references {
namespace {

// The lock is held while an event goes out, so a handle being destroyed
// waits until no thread uses it any more.
struct Slot {
  std::mutex mutex;
  app_events::AppHandle* app = nullptr;
};

Slot& slot() {
  static Slot stored;
  return stored;
}

}  // namespace

void set_app_handle(app_events::AppHandle& app) {
  std::lock_guard lock(slot().mutex);
  if (slot().app == nullptr) slot().app = &app;
}

void clear_app_handle(const app_events::AppHandle& app) {
  std::lock_guard lock(slot().mutex);
  if (slot().app == &app) slot().app = nullptr;
}

void emit_app_event(std::string_view event, const Json& payload) {
  std::lock_guard lock(slot().mutex);
  if (slot().app != nullptr) slot().app->events().emit(event, payload);
}

}  // namespace quorvanta::references
