/*
 * Guards the pointer to the shared application state with one mutex while it is registered, read
 * or released.
 */
#include "app_events/app_handle.hpp"

namespace quorvanta::app_events {

AppHandle::AppHandle(EventSink& events) : events_(events) {}

AppHandle::~AppHandle() = default;

commands::AppState* AppHandle::state() const {
  std::lock_guard lock(state_mutex_);
  return state_.get();
}

commands::AppState& AppHandle::register_state(std::shared_ptr<commands::AppState> state) {
  std::lock_guard lock(state_mutex_);
  if (!state_) state_ = std::move(state);
  return *state_;
}

void AppHandle::release_state() {
  // Declared outside the locked block, so a state destroyed here ends after the mutex is free and
  // its destructor may call state() without deadlock.
  std::shared_ptr<commands::AppState> released;
  {
    std::lock_guard lock(state_mutex_);
    released = std::move(state_);
  }
}

}  // namespace quorvanta::app_events
