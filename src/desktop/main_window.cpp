#include "desktop/main_window.hpp"

namespace quorvanta::desktop {

std::expected<void, std::string> show_main_window(app::WindowControl& windows) {
  if (windows.has_window(kMainWindow)) {
    if (auto shown = windows.show_window(kMainWindow); !shown) return shown;
    if (auto focused = windows.focus_window(kMainWindow); !focused) return focused;
  }
  if (windows.has_window(kSplashScreenWindow)) {
    return windows.request_close_window(kSplashScreenWindow);
  }
  return {};
}

}  // namespace quorvanta::desktop
