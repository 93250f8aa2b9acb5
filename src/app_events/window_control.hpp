#pragma once
// What core asks of the application window. The window layer implements it
// and hands it to the AppHandle; core never includes GTK.
//
// Windows are named by label: "main" is the application window and
// "splashscreen" the start-up splash. Every call comes from the event-loop
// thread.

#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::app_events {

// The label of the application window.
inline constexpr char kMainWindowLabel[] = "main";

class WindowControl {
 public:
  virtual ~WindowControl() = default;

  // Whether a window with this label exists now.
  [[nodiscard]] virtual bool has_window(std::string_view label) const = 0;

  // Makes the window visible, without un-minimising, resizing or moving it.
  // The error is the window system's description.
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;

  // Gives the window the input focus.
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;

  // Posts a request to close the window to the event loop, which closes it
  // after the current command has returned. The error means the request could
  // not be posted.
  virtual std::expected<void, std::string> request_close_window(std::string_view label) = 0;

  // Minimises the window.
  virtual std::expected<void, std::string> minimize_window(std::string_view label) = 0;
};

}  // namespace quorvanta::app_events
