#pragma once
// Revealing the main window once the interface has loaded.

#include <expected>
#include <string>

#include "app_events/window_control.hpp"

namespace quorvanta::desktop {

inline constexpr std::string_view kSplashScreenWindow = "splashscreen";

// Shows the main window and gives it the focus (when it exists), then asks
// for the splash screen to close (when it is still there). The error is the
// window system's description.
std::expected<void, std::string> show_main_window(app_events::WindowControl& windows);

}  // namespace quorvanta::desktop
