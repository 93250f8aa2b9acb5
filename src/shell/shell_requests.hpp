#pragma once
// What the page may ask of the window itself, apart from the command table:
// native file and folder pickers, message boxes, ending or relaunching the
// application, the items of its menu, and the updater's requests. The page sends these through the command bridge under
// names beginning "shell:", which never reach the command dispatcher.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string_view>

#include "app_events/app_handle.hpp"
#include "commands/registry.hpp"
#include "shell/completion.hpp"
#include "support/json.hpp"

namespace quorvanta::shell {

inline constexpr std::string_view kShellRequestPrefix = "shell:";

class UpdaterService;

// How the page asked the application to end.
enum class Ending { Exit, Relaunch };

class ShellRequests {
 public:
  // `main_window` gives the window that dialogs belong to (null once it is
  // gone); `end` closes the application the way the page asked.
  ShellRequests(std::function<GtkWindow*()> main_window, std::function<void(Ending)> end,
                app_events::AppHandle& app, UpdaterService& updater);

  // False when no request has this name; `done` is then never called.
  // Otherwise `done` is called once, on the main thread, now or later.
  bool handle(std::string_view name, const Json& arguments, Completion done);

 private:
  std::function<GtkWindow*()> main_window_;
  std::function<void(Ending)> end_;
  app_events::AppHandle& app_;
  UpdaterService& updater_;
};

}  // namespace quorvanta::shell
