#include "shell/application.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/setup.hpp"
#include "support/user_directories.hpp"
#include "commands/dispatcher.hpp"
#include "shell/automation.hpp"
#include "shell/command_bridge.hpp"
#include "shell/end_signals.hpp"
#include "shell/gobject_ref.hpp"
#include "shell/interface_scheme.hpp"
#include "shell/main_thread.hpp"
#include "shell/main_window.hpp"
#include "shell/shell_requests.hpp"
#include "shell/updater_service.hpp"
#include "shell/web_context.hpp"
#include "shell/web_view_event_sink.hpp"

namespace quorvanta::shell {
namespace {

void report_fatal(const std::string& error) {
  std::fprintf(stderr, "error while running Quorvanta: %s\n", error.c_str());
}

// Where the installation keeps files beside the executable.
std::expected<std::filesystem::path, std::string> resource_directory() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("could not resolve the resource directory: " + error.message());
  return executable.parent_path();
}

// What the running application holds between the event loop's start and end.
struct Session {
  std::span<const std::string> arguments;
  const app::WindowStart& start;
  app::Application& app;
  WebViewEventSink& events;
  commands::Dispatcher& dispatcher;
  GObjectRef<WebKitWebContext> web_context;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<UpdaterService> updater;
  std::unique_ptr<ShellRequests> requests;
  std::unique_ptr<CommandBridge> bridge;
  std::optional<Ending> ending;
  int status = 0;
};

std::expected<void, std::string> set_up(Session& session) {
  auto configuration = support::configuration_directory();
  if (!configuration) return std::unexpected(configuration.error());
  auto resources = resource_directory();
  if (!resources) return std::unexpected(resources.error());
  if (auto ready = app::run_setup(session.app, session.arguments, *configuration, *resources); !ready) {
    return ready;
  }
  updater::UpdaterSettings settings;
  settings.configuration_directory = *configuration;
  settings.installation_directory = *resources;
  session.updater = std::make_unique<UpdaterService>(std::move(settings));
  return {};
}

void on_activate(GtkApplication* application, gpointer data) {
  auto& session = *static_cast<Session*>(data);
  if (session.window) return;

  // A blinking caret makes the page draw the whole window twice a second
  // while a text field has the focus; a steady caret costs nothing at rest.
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);

  // The window exists before set-up runs; the page, and with it the first
  // command, comes only after set-up has succeeded.
  session.web_context = create_web_context();
  WebKitWebContext* context = session.web_context.get();
  register_interface_scheme(context);
  const bool automation = automation_requested(session.arguments);
  session.window = std::make_unique<MainWindow>(application, context, session.app, automation);
  if (automation) allow_automation(context, *session.window);
  session.app.set_window_control(session.window.get());
  session.events.attach(session.window->web_view());

  if (auto ready = set_up(session); !ready) {
    report_fatal(ready.error());
    session.status = 1;
    session.window->close();
    return;
  }

  MainWindow& window = *session.window;
  session.requests = std::make_unique<ShellRequests>(
      [&window] { return window.window(); },
      [&session, &window](Ending ending) {
        session.ending = ending;
        // Closed once the request's answer is on its way.
        run_when_idle([&window] { window.close(); });
      },
      session.app, *session.updater);
  session.bridge = std::make_unique<CommandBridge>(session.dispatcher, *session.requests);
  session.bridge->install(window.content_manager(), window.web_view());
  window.open_interface(session.start);
}

// Replaces this process with a fresh start of the executable (the installed
// update's, after an update) with the same arguments.
int relaunch(const std::filesystem::path& executable, std::span<const std::string> arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  report_fatal(std::string("could not relaunch: ") + std::strerror(errno));
  return 1;
}

}  // namespace

int run(std::span<const std::string> arguments, const app::WindowStart& start) {
  std::optional<Ending> ending;
  std::filesystem::path executable = "/proc/self/exe";
  int status = 0;
  try {
    if (!gtk_init_check(nullptr, nullptr)) {
      report_fatal("cannot open the display");
      return 1;
    }
    WebViewEventSink events;
    app::Application app(events);
    commands::Dispatcher dispatcher(app, commands::build_command_registry());
    Session session{arguments, start, app, events, dispatcher, {}, {}, {}, {}, {}, {}, 0};

    auto application = adopt_ref(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate), &session);
    // Ended from outside, the application ends as when its window is closed.
    const EndSignals end_signals([&session, gtk = application.get()] {
      if (session.window && session.window->window() != nullptr) {
        session.window->close();
      } else {
        g_application_quit(G_APPLICATION(gtk));
      }
    });
    const int loop_status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);

    app.set_window_control(nullptr);
    app.release_state();
    keep_web_data_private();
    status = session.status != 0 ? session.status : loop_status;
    ending = session.ending;
    if (session.updater) executable = session.updater->relaunch_executable().value_or(executable);
  } catch (const std::exception& failure) {
    report_fatal(failure.what());
    return 1;
  }
  if (ending == Ending::Relaunch && status == 0) return relaunch(executable, arguments);
  return status;
}

}  // namespace quorvanta::shell
