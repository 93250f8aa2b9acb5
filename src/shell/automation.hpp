#pragma once
// WebDriver support: a WebKitWebDriver session starts the executable with
// "--automation" and drives the main window's web view.

#include <span>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/main_window.hpp"

namespace quorvanta::shell {

inline constexpr char kAutomationArgument[] = "--automation";

// True when an argument after the program name is "--automation".
bool automation_requested(std::span<const std::string> arguments);

// Lets a WebDriver session start on `context` and hands it the main window's web view.
void allow_automation(WebKitWebContext* context, MainWindow& window);

}  // namespace quorvanta::shell
