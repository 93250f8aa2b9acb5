#include "app/menu_events.hpp"

#include <array>
#include <optional>
#include <utility>

namespace quorvanta::app {
namespace {

enum class MenuAction { SendEvent, MinimizeMainWindow };

// Each identifier that sends an event sends the event of the same name.
constexpr std::array<std::pair<std::string_view, MenuAction>, 7> kMenuItems = {{
    {"show-about", MenuAction::SendEvent},
    {"open-worktrees", MenuAction::SendEvent},
    {"check-for-updates", MenuAction::SendEvent},
    {"focus-reference-filter", MenuAction::SendEvent},
    {"open-repository-folder", MenuAction::SendEvent},
    {"open-repository-in-ide", MenuAction::SendEvent},
    {"minimize-window", MenuAction::MinimizeMainWindow},
}};

std::optional<MenuAction> menu_action(std::string_view identifier) {
  for (const auto& [item, action] : kMenuItems) {
    if (item == identifier) return action;
  }
  return std::nullopt;
}

}  // namespace

void handle_menu_event(app_events::AppHandle& app, std::string_view identifier) {
  const auto action = menu_action(identifier);
  if (!action) return;
  switch (*action) {
    case MenuAction::SendEvent:
      app.events().emit(identifier, Json(nullptr));
      return;
    case MenuAction::MinimizeMainWindow:
      if (app_events::WindowControl* windows = app.window_control();
          windows != nullptr && windows->has_window(app_events::kMainWindowLabel)) {
        (void)windows->minimize_window(app_events::kMainWindowLabel);
      }
      return;
  }
}

}  // namespace quorvanta::app
