#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_events.hpp"
#include "support/test_app.hpp"

namespace quorvanta::app {
namespace {

// A window layer whose only window is "main" while `open`; counts minimising.
class CountingWindow final : public app_events::WindowControl {
 public:
  bool open = true;
  int minimized = 0;

  // Reads open at the time of the call, so a test can take the window away before or after
  // attaching this object.
  bool has_window(std::string_view label) const override { return open && label == "main"; }
  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  std::expected<void, std::string> focus_window(std::string_view) override { return {}; }
  std::expected<void, std::string> request_close_window(std::string_view) override { return {}; }
  // A call without the window fails before the count is raised, so minimized counts successes
  // only.
  std::expected<void, std::string> minimize_window(std::string_view label) override {
    if (!has_window(label)) return std::unexpected(std::string("no window"));
    ++minimized;
    return {};
  }
};

TEST(MenuEvents, EachEventItemSendsExactlyOneEventOfItsNameWithNull) {
  for (const std::string identifier :
       {"show-about", "open-worktrees", "check-for-updates", "focus-reference-filter",
        "open-repository-folder", "open-repository-in-ide"}) {
    // A new app and window for each identifier keep the counts separate, so one event means one
    // from this item.
    testing::TestApp app;
    CountingWindow window;
    app.handle.set_window_control(&window);

    handle_menu_event(app.handle, identifier);

    const auto events = app.events.events();
    // Stops the test here when nothing was sent, since the next lines read the first event.
    ASSERT_EQ(events.size(), 1u) << identifier;
    EXPECT_EQ(events[0].first, identifier);
    EXPECT_TRUE(events[0].second.is_null()) << identifier;
    EXPECT_EQ(window.minimized, 0) << identifier;
  }
}

TEST(MenuEvents, MinimizeWindowMinimizesTheMainWindowAndSendsNothing) {
  testing::TestApp app;
  CountingWindow window;
  app.handle.set_window_control(&window);

  handle_menu_event(app.handle, "minimize-window");

  EXPECT_EQ(window.minimized, 1);
  EXPECT_TRUE(app.events.events().empty());
}

TEST(MenuEvents, MinimizeWindowWithoutAMainWindowDoesNothing) {
  testing::TestApp app;
  handle_menu_event(app.handle, "minimize-window");  // no window layer at all

  // Second case: a window layer is attached but has no main window. The count stays 0 whether the
  // handler asks has_window first or just takes the error from minimize_window.
  CountingWindow window;
  window.open = false;
  app.handle.set_window_control(&window);
  handle_menu_event(app.handle, "minimize-window");

  EXPECT_EQ(window.minimized, 0);
  EXPECT_TRUE(app.events.events().empty());
}

TEST(MenuEvents, UnlistedIdentifiersAndOtherSpellingsAreIgnored) {
  testing::TestApp app;
  CountingWindow window;
  app.handle.set_window_control(&window);
  // One app serves all rows because a reaction to even one of them would leave an event or a count
  // behind. The rows differ from real items by case, surrounding space, underscore, newline or a
  // missing ending, so matching must be exact.
  for (const std::string identifier :
       {"", "Show-About", "show-about ", " show-about", "show_about", "show-about\n",
        "MINIMIZE-WINDOW", "minimize", "open-repository"}) {
    handle_menu_event(app.handle, identifier);
  }
  EXPECT_TRUE(app.events.events().empty());
  EXPECT_EQ(window.minimized, 0);
}

}  // namespace
}  // namespace quorvanta::app
