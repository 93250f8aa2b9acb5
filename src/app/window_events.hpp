#pragma once
// The window-event handler, which carries the shutdown step: when the window
// labelled "main" is destroyed, every terminal, Codex and Claude Code session
// is stopped, in that order.

#include <string_view>

#include "app_events/app_handle.hpp"

namespace quorvanta::app {

enum class WindowEvent {
  Resized,
  Moved,
  CloseRequested,
  Destroyed,
  FocusChanged,
  ScaleFactorChanged,
  FileDrop,
  ThemeChanged,
};

// Acts only on the destruction of the window labelled "main"; a failure of
// one stop never skips the next.
void handle_window_event(app_events::AppHandle& app, std::string_view window_label,
                         WindowEvent event);

}  // namespace quorvanta::app
