#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app_events/window_control.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_app.hpp"

namespace quorvanta::desktop {
namespace {

struct ArgumentCase {
  const char* command;
  Json arguments;
  std::string rejection;
};

TEST(DesktopCommands, RejectMissingOrIllTypedArgumentsBeforeRunning) {
  testing::TestApp app;
  const std::vector<ArgumentCase> cases = {
      {"open_external_url", Json::object(),
       "invalid args `url` for command `open_external_url`: command open_external_url missing "
       "required key url"},
      {"open_hosting_url",
       {{"url", 7}},
       "invalid args `url` for command `open_hosting_url`: invalid type: integer `7`, expected a "
       "string"},
      {"open_support_url",
       {{"url", nullptr}},
       "invalid args `url` for command `open_support_url`: invalid type: null, expected a string"},
      {"list_installed_ide_applications",
       {{"configuredPath", true}},
       "invalid args `configuredPath` for command `list_installed_ide_applications`: invalid "
       "type: boolean `true`, expected a string"},
      {"configure_web_inspector",
       {{"enabled", "yes"}},
       "invalid args `enabled` for command `configure_web_inspector`: invalid type: string "
       "\"yes\", expected a boolean"},
      {"export_rendered_markdown_pdf",
       {{"html", "<p>x</p>"}},
       "invalid args `path` for command `export_rendered_markdown_pdf`: command "
       "export_rendered_markdown_pdf missing required key path"},
  };
  for (const auto& c : cases) {
    const auto answer = app.call(c.command, c.arguments);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), c.rejection);
  }
}

// The processor this test was compiled for.
#if defined(__x86_64__)
constexpr const char* kCompiledArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kCompiledArch = "aarch64";
#endif

TEST(DesktopCommands, PlatformAndDesktopPreferences) {
  testing::TestApp app;
  EXPECT_EQ(app.call("runtime_platform")->dump(),
            std::string(R"({"os":"linux","arch":")") + kCompiledArch + R"("})");
  // LC_ALL wins over LC_TIME, LC_TIME over LANG; C and POSIX write ISO-like
  // dates on a 24-hour clock.
  struct Case {
    const char* lc_all;
    const char* lc_time;
    const char* lang;
    bool twenty_four_hour;
    const char* order;  // the day, month and year letters of the pattern, in order
  };
  const Case cases[] = {
      {"C", "en_US.UTF-8", "en_US.UTF-8", true, "ymd"},
      {"POSIX", nullptr, nullptr, true, "ymd"},
      {nullptr, nullptr, nullptr, true, "ymd"},
      {"", "C.UTF-8", "en_US.UTF-8", true, "ymd"},
      {"en_US.UTF-8", "de_DE.UTF-8", nullptr, false, "mdy"},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", true, "dmy"},
      {nullptr, nullptr, "en_GB.UTF-8", true, "dmy"},
      {nullptr, "", "en_US", false, "mdy"},
  };
  const auto order_of = [](const std::string& pattern) {
    std::string order;
    for (const char letter : pattern) {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
      if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos) {
        order += lower;
      }
    }
    return order;
  };
  for (const auto& test : cases) {
    testing::ScopedEnvironment environment;
    const auto set = [&](const char* name, const char* value) {
      if (value == nullptr) environment.unset(name);
      else environment.set(name, value);
    };
    set("LC_ALL", test.lc_all);
    set("LC_TIME", test.lc_time);
    set("LANG", test.lang);
    SCOPED_TRACE(std::string(test.lc_all ? test.lc_all : "-") + " " + (test.lc_time ? test.lc_time : "-") +
                 " " + (test.lang ? test.lang : "-"));
    EXPECT_EQ(app.call("system_uses_24_hour_time").value(), Json(test.twenty_four_hour));
    const auto pattern = app.call("system_short_date_order").value();
    ASSERT_TRUE(pattern.is_string());
    EXPECT_EQ(order_of(pattern.get<std::string>()), test.order) << pattern;
  }
}

TEST(DesktopCommands, MacOsOnlyFeaturesRefuse) {
  testing::TestApp app;
  const auto inspector = app.call("configure_web_inspector", {{"enabled", true}});
  ASSERT_FALSE(inspector);
  EXPECT_EQ(inspector.error(), "Web Inspector is currently available on macOS only");
  const auto pdf =
      app.call("export_rendered_markdown_pdf", {{"html", "<p>x</p>"}, {"path", "/tmp/x.pdf"}});
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error(), "Direct PDF export is currently supported on macOS only");
}

// Windows by label, recording what was asked of them.
class FakeWindows final : public app_events::WindowControl {
 public:
  std::vector<std::string> open = {"main", "splashscreen"};
  std::string failing_step;  // "show" or "focus"
  std::vector<std::string> requests;

  bool has_window(std::string_view label) const override {
    return std::ranges::find(open, label) != open.end();
  }
  std::expected<void, std::string> show_window(std::string_view label) override {
    return step("show", label);
  }
  std::expected<void, std::string> focus_window(std::string_view label) override {
    return step("focus", label);
  }
  std::expected<void, std::string> request_close_window(std::string_view label) override {
    return step("close", label);
  }
  std::expected<void, std::string> minimize_window(std::string_view label) override {
    return step("minimize", label);
  }

 private:
  std::expected<void, std::string> step(const std::string& what, std::string_view label) {
    requests.push_back(what + " " + std::string(label));
    if (what == failing_step) return std::unexpected("cannot " + what);
    return {};
  }
};

struct ShowCase {
  const char* name;
  std::vector<std::string> open;
  std::string failing_step;
  std::vector<std::string> requests;
  std::optional<std::string> error;
};

TEST(DesktopCommands, ShowMainWindowShowsFocusesAndClosesTheSplashScreen) {
  const std::vector<ShowCase> cases = {
      {"both", {"main", "splashscreen"}, "", {"show main", "focus main", "close splashscreen"}, {}},
      {"splash_closed", {"main"}, "", {"show main", "focus main"}, {}},
      {"no_main", {"splashscreen"}, "", {"close splashscreen"}, {}},
      {"show_fails", {"main", "splashscreen"}, "show", {"show main"}, "cannot show"},
      {"focus_fails",
       {"main", "splashscreen"},
       "focus",
       {"show main", "focus main"},
       "cannot focus"},
  };
  for (const auto& c : cases) {
    testing::TestApp app;
    FakeWindows windows;
    windows.open = c.open;
    windows.failing_step = c.failing_step;
    app.handle.set_window_control(&windows);
    const auto answer = app.call("show_main_window");
    EXPECT_EQ(windows.requests, c.requests) << c.name;
    if (c.error) {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), *c.error);
    } else {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(*answer, Json(nullptr));
    }
    app.handle.set_window_control(nullptr);
  }
}

TEST(DesktopCommands, ShowMainWindowWithoutAWindowLayer) {
  testing::TestApp app;
  const auto answer = app.call("show_main_window");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the application window is not available");
}

}  // namespace
}  // namespace quorvanta::desktop
