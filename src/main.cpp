// Process entry: a helper role when the first argument asks for one,
// otherwise the application with its window.

#include <cstdio>
#include <string>
#include <vector>

#include "app/roles.hpp"
#include "support/memory_release.hpp"

#ifdef QUORVANTA_HAS_SHELL
#include "app/window_supervisor.hpp"
#include "shell/application.hpp"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (quorvanta::app::run_helper_role(arguments)) return 0;
  quorvanta::support::bound_allocator_arenas();
#ifdef QUORVANTA_HAS_SHELL
  // The window runs in a child process that is started again if it crashes
  // (app/window_supervisor.hpp).
  return quorvanta::app::supervise_window(
      [&arguments](const quorvanta::app::WindowStart& start) { return quorvanta::shell::run(arguments, start); });
#else
  std::fputs("error while running Quorvanta: this build has no window\n", stderr);
  return 1;
#endif
}
