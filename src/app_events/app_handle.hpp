#pragma once
// The application handle: how commands and background threads reach the
// application state, send events to the interface and use the window's
// services. Modules receive it; the composition root (app::Application)
// creates it, and tests create one over a recording event sink.
//
// The handle carries the application state without knowing what it holds:
// the state is built by set-up and used by the commands above this module.

#include <atomic>
#include <memory>
#include <mutex>

#include "app_events/event_sink.hpp"
#include "app_events/kept_drafts.hpp"
#include "app_events/window_control.hpp"
#include "support/read_turns.hpp"

namespace quorvanta::commands {
class AppState;
}

namespace quorvanta::app_events {

class AppHandle {
 public:
  explicit AppHandle(EventSink& events);
  virtual ~AppHandle();
  AppHandle(const AppHandle&) = delete;
  AppHandle& operator=(const AppHandle&) = delete;

  [[nodiscard]] EventSink& events() const { return events_; }

  // The registered application state; null until set-up registered it.
  [[nodiscard]] commands::AppState* state() const;
  // Registers the state unless one is registered already, in which case the
  // new one is released and the registered one stays. Returns the registered one.
  commands::AppState& register_state(std::shared_ptr<commands::AppState> state);
  // Releases the registered state (stopping its sessions) before the window goes.
  void release_state();

  // The window layer's services; null where there is no window (tests, helper
  // roles). Not owned: the window layer sets it once its windows exist and
  // clears it before they go.
  void set_window_control(WindowControl* control) { window_control_.store(control); }
  [[nodiscard]] WindowControl* window_control() const { return window_control_.load(); }

  // Where the composer's drafts outlive this window process; null when nothing keeps them.
  void set_kept_drafts(KeptDrafts* drafts) { kept_drafts_.store(drafts); }
  [[nodiscard]] KeptDrafts* kept_drafts() const { return kept_drafts_.load(); }

  // The working-tree status reads under way, one per repository at a time.
  support::ReadTurns& status_reads() { return status_reads_; }

 private:
  EventSink& events_;
  std::atomic<WindowControl*> window_control_{nullptr};
  std::atomic<KeptDrafts*> kept_drafts_{nullptr};
  mutable std::mutex state_mutex_;
  std::shared_ptr<commands::AppState> state_;
  support::ReadTurns status_reads_;
};

}  // namespace quorvanta::app_events
