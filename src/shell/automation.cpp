/*
 * Looks for the automation switch among the process arguments and, once allowed on a web context,
 * prepares each WebDriver session: the session is given the application's name when it starts, and
 * its request for a web view is met with the one the main window already has.
 */
#include "shell/automation.hpp"

#include <algorithm>

namespace quorvanta::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer window) {
  auto& main_window = *static_cast<MainWindow*>(window);
  (void)main_window.show_window(app_events::kMainWindowLabel);
  (void)main_window.focus_window(app_events::kMainWindowLabel);
  return main_window.web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer window) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Quorvanta");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), window);
}

}  // namespace

bool automation_requested(std::span<const std::string> arguments) {
  if (arguments.empty()) return false;
  const auto after_program = arguments.subspan(1);
  return std::ranges::find(after_program, kAutomationArgument) != after_program.end();
}

void allow_automation(WebKitWebContext* context, MainWindow& window) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The window travels as a bare pointer through this connection and the session's own, so it must
  // still exist whenever either signal fires.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &window);
}

}  // namespace quorvanta::shell
