/*
 * Shows and focuses the main window before asking the splash screen to close; a failed show or
 * focus returns early, and the splash screen is then left alone.
 */
#include "desktop/main_window.hpp"

namespace quorvanta::desktop {

std::expected<void, std::string> show_main_window(app_events::WindowControl& windows) {
  if (windows.has_window(app_events::kMainWindowLabel)) {
    if (auto shown = windows.show_window(app_events::kMainWindowLabel); !shown) return shown;
    if (auto focused = windows.focus_window(app_events::kMainWindowLabel); !focused) return focused;
  }
  if (windows.has_window(kSplashScreenWindow)) {
    return windows.request_close_window(kSplashScreenWindow);
  }
  return {};
}

}  // namespace quorvanta::desktop
