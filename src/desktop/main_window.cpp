#include "desktop/main_window.hpp"

namespace quorvanta::desktop {

std::expected<void, std::string> show_main_window(app::WindowControl& windows) {
  if (windows.has_window(app::kMainWindowLabel)) {
    if (auto shown = windows.show_window(app::kMainWindowLabel); !shown) return shown;
    if (auto focused = windows.focus_window(app::kMainWindowLabel); !focused) return focused;
  }
  if (windows.has_window(kSplashScreenWindow)) {
    return windows.request_close_window(kSplashScreenWindow);
  }
  return {};
}

}  // namespace quorvanta::desktop
