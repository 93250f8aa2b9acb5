#include "app/window_events.hpp"

#include "app_events/window_control.hpp"
#include "commands/app_state.hpp"

namespace quorvanta::app {
namespace {

// Runs one stop step; a failure it throws is dropped like one it returns.
template <typename Step>
void ignoring_failure(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void handle_window_event(app_events::AppHandle& app, std::string_view window_label,
                         WindowEvent event) {
  if (window_label != app_events::kMainWindowLabel || event != WindowEvent::Destroyed) return;
  commands::AppState* state = app.state();
  if (state == nullptr) return;
  ignoring_failure([&] { (void)state->terminals().stop_all(); });
  ignoring_failure([&] { state->codex().stop_all(); });
  ignoring_failure([&] { state->claude().stop_all(); });
}

}  // namespace quorvanta::app
