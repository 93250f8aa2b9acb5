#include "app/app_handle.hpp"

#include "commands/app_state.hpp"
#include "commit_graph/upkeep.hpp"
#include "references/app_handle_slot.hpp"

namespace quorvanta::app {

AppHandle::AppHandle(EventSink& events) : events_(events) {}
// Background commit-graph writes and other background work tell the interface
// through this handle, so none may outlive it.
AppHandle::~AppHandle() {
  commit_graph::shared_upkeep().stop_running();
  references::clear_app_handle(*this);
}

commands::AppState* AppHandle::state() const {
  std::lock_guard lock(state_mutex_);
  return state_.get();
}

commands::AppState& AppHandle::register_state(std::unique_ptr<commands::AppState> state) {
  std::lock_guard lock(state_mutex_);
  if (!state_) state_ = std::move(state);
  return *state_;
}

void AppHandle::release_state() {
  std::unique_ptr<commands::AppState> released;
  {
    std::lock_guard lock(state_mutex_);
    released = std::move(state_);
  }
}

}  // namespace quorvanta::app
