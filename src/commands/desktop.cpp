// Commands that connect the interface to the desktop around it.

#include "app_events/app_handle.hpp"
#include "commands/areas.hpp"
#include "commands/claude_login.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "desktop/detached_launch.hpp"
#include "desktop/ide_applications.hpp"
#include "desktop/main_window.hpp"
#include "desktop/openers.hpp"
#include "desktop/runtime_platform.hpp"
#include "desktop/terminal_shells.hpp"
#include "desktop/time_conventions.hpp"
#include "repository/inspection.hpp"
#include "support/path_kinds.hpp"
#include "terminal/resolve_command_path.hpp"

namespace quorvanta::commands {
namespace {

constexpr std::string_view kNoWindow = "the application window is not available";

// Turns a result without a value into an Answer: success becomes JSON null, and the error text is
// moved over unchanged.
Answer plain_result(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return Json(nullptr);
}

}  // namespace

// Finds the executable first and only then opens a terminal, so a missing program is reported as
// text and no empty window appears. Success means that the terminal was started, not that the
// login went through; nothing here waits for it.
std::expected<void, std::string> start_claude_login(std::string_view executable_path) {
  const auto executable = terminal::resolve_command_path(executable_path, "claude");
  if (!executable) {
    return std::unexpected(std::string("Claude Code is disabled or its executable is unavailable"));
  }
  // Created directly: the terminal gets this process's environment, PATH and
  // working directory, as any program started for the user.
  support::ProcessSpec terminal;
  // The name under which Debian and its relatives provide the terminal chosen on the system. The
  // words after -e are the command that it runs, here the executable with /login as its argument.
  terminal.program = "x-terminal-emulator";
  // Whole, so the terminal runs what was found here and never reads it as one of its options.
  terminal.arguments = {"-e", support::program_from_here(*executable).native(), "/login"};
  // The specification is moved into the launch and must not be used after this line.
  if (auto started = desktop::launch_detached(std::move(terminal)); !started) {
    return std::unexpected("could not open a terminal for Claude login: " + started.error());
  }
  return {};
}

void register_desktop_commands(CommandRegistry& registry) {
  registry.add("show_main_window", [](app_events::AppHandle& app) -> Answer {
    // The handle may have no window control, so the pointer is checked before it is used as a
    // reference; the caller then gets kNoWindow as an error.
    app_events::WindowControl* windows = app.window_control();
    if (windows == nullptr) return std::unexpected(std::string(kNoWindow));
    return command_result(desktop::show_main_window(*windows));
  });

  registry.add("runtime_platform", []() -> Answer { return Json(desktop::runtime_platform()); });

  registry.add("list_installed_terminal_shells", []() -> Answer {
    return run_blocking([] {
      // The discovery reports no failure of its own. It is wrapped in a result with a string error
      // because run_blocking is given work that returns one; the list of IDE applications below
      // does the same.
      return std::expected<desktop::TerminalShellDiscovery, std::string>(
          desktop::discover_terminal_shells());
    });
  });

  // The clock and date order of the locale dates follow (LC_ALL, LC_TIME, LANG).
  registry.add("system_uses_24_hour_time", []() -> Answer {
    // The clock and the date order are both read from time_conventions for the same locale name,
    // so the two commands agree with each other.
    return Json(desktop::time_conventions(desktop::time_locale_name()).twenty_four_hour);
  });
  registry.add("system_short_date_order", []() -> Answer {
    return Json(desktop::time_conventions(desktop::time_locale_name()).short_date_pattern);
  });

  // The three URL commands differ only in the opener they call, so a change meant for one kind of
  // link belongs in that opener.
  registry.add(
      "open_external_url",
      [](std::string url) -> Answer { return plain_result(desktop::open_external_url(url)); },
      "url");
  registry.add(
      "open_support_url",
      [](std::string url) -> Answer { return plain_result(desktop::open_support_url(url)); },
      "url");
  registry.add(
      "open_hosting_url",
      [](std::string url) -> Answer { return plain_result(desktop::open_hosting_url(url)); },
      "url");

  registry.add("app_diagnostics_log_path", []() -> Answer {
    // Having no log path is a normal answer, null, and not an error.
    const auto path = desktop::app_diagnostics_log_path();
    return path ? Json(*path) : Json(nullptr);
  });
  registry.add("open_app_diagnostics_log",
               []() -> Answer { return plain_result(desktop::open_app_diagnostics_log()); });

  registry.add(
      "list_installed_ide_applications",
      [](std::optional<std::string> configured_path) -> Answer {
        return run_blocking([&] {
          return std::expected<std::vector<desktop::IdeApplication>, std::string>(
              desktop::list_installed_ide_applications(
                  configured_path, [](std::string_view configured) {
                    // The resolver is handed in as a function, so the listing can turn the
                    // configured path into an executable by the same lookup that
                    // start_claude_login uses, without calling the terminal code itself.
                    return terminal::resolve_command_path(configured, "");
                  }));
        });
      },
      "configuredPath");

  registry.add(
      "open_repository_in_ide",
      [](std::string path, std::string ide_path) -> Answer {
        return command_result(desktop::open_repository_in_ide(
            path, ide_path,
            [](const std::string& repository)
                -> std::expected<std::optional<std::filesystem::path>, repository::RepositoryError> {
              // Opens the repository at the given path and hands on only its worktree path from
              // the summary. If that fails, the RepositoryError is passed through whole, so its
              // details are not lost on the way to command_result.
              auto summary = repository::open_repository(repository);
              if (!summary) return std::unexpected(std::move(summary.error()));
              return summary->worktree_path;
            }));
      },
      "path", "idePath");

  registry.add(
      "start_claude_login",
      [](std::string executable_path) -> Answer {
        return plain_result(start_claude_login(executable_path));
      },
      "executablePath");

  // This command and the next one always answer with an error here. They stay registered with
  // their usual arguments so that the page gets a readable reason; an unregistered name would be
  // rejected as an unknown command.
  registry.add(
      "configure_web_inspector",
      [](bool /*enabled*/) -> Answer {
        return std::unexpected(std::string("Web Inspector is currently available on macOS only"));
      },
      "enabled");
  registry.add(
      "export_rendered_markdown_pdf",
      [](std::string /*html*/, std::string /*path*/) -> Answer {
        return std::unexpected(
            std::string("Direct PDF export is currently supported on macOS only"));
      },
      "html", "path");
}

}  // namespace quorvanta::commands
