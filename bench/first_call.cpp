/*
 * Times one command in a freshly started copy of the running executable. The calling half starts
 * that copy with the fixtures folder, the command name and its JSON arguments; the other half sets
 * up the application, makes the call through a dispatcher and prints the milliseconds. The number
 * travels back on standard output, while the copy's error text is discarded, so a failure reaches
 * the caller just as an empty optional.
 */
#include "first_call.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "app/setup.hpp"
#include "commands/dispatcher.hpp"
#include "commit_graph/upkeep.hpp"
#include "history/kept_line_counts.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {
namespace {

using quorvanta::bench::NullEventSink;

}  // namespace

std::expected<void, std::string> set_up_application(const std::filesystem::path& fixtures_directory,
                                                    app::Application& handle) {
  const auto configuration = fixtures_directory / "configuration";
  std::filesystem::create_directories(configuration);
  const std::vector<std::string> arguments = {"quorvanta-bench"};
  const auto executable_directory = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return app::run_setup(handle, arguments, configuration, executable_directory);
}

std::optional<double> first_call_ms(const std::filesystem::path& fixtures_directory,
                                    const std::string& command, const Json& arguments,
                                    const std::optional<std::filesystem::path>& cache_directory) {
  const auto cold_cache = fixtures_directory / "first-call-cache";
  // The default folder has one fixed path and is wiped here, so two calls without their own cache
  // directory must not overlap. A folder passed in by the caller is left as it is.
  if (!cache_directory) {
    std::filesystem::remove_all(cold_cache);
    std::filesystem::create_directories(cold_cache);
  }
  support::ProcessSpec child;
  child.set_env("XDG_CACHE_HOME", cache_directory.value_or(cold_cache).string());
  child.program = std::filesystem::read_symlink("/proc/self/exe");
  child.arg(std::string(kFirstCallOption)).arg(fixtures_directory.string()).arg(command).arg(arguments.dump());
  child.stderr_mode = support::OutputMode::Null;
  const auto output = support::run_process(child);
  if (!output || !output->status.success()) return std::nullopt;
  char* end = nullptr;
  const double milliseconds = std::strtod(output->stdout_bytes.c_str(), &end);
  // strtod leaves `end` at the start when it finds no number, which tells empty output from a
  // measured 0. For "12.345\n" it stops at the newline and yields 12.345.
  if (end == output->stdout_bytes.c_str()) return std::nullopt;
  return milliseconds;
}

int run_first_call(int argc, char** argv) {
  // Program, option, fixtures directory, command and JSON make five; the option itself is not
  // compared here.
  if (argc != 5) return 2;
  NullEventSink events;
  app::Application handle(events);
  if (auto ready = set_up_application(argv[2], handle); !ready) {
    fmt::print(stderr, "set-up failed: {}\n", ready.error());
    return 1;
  }
  commands::Dispatcher dispatcher(handle, commands::build_command_registry());
  const auto arguments = Json::parse(argv[4]);
  // In the window Git is prepared while the page loads, before its first
  // call; the first call here starts from the same point.
  handle.wait_until_git_prepared();
  const auto started = std::chrono::steady_clock::now();
  const auto answer = dispatcher.call(argv[3], arguments);
  // Taken before the waits below, so background writes stay out of the printed time.
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // A page may have started a commit-graph write and a write of its line
  // counts; both end before the process does.
  commit_graph::shared_upkeep().wait_idle();
  history::KeptLineCounts::process_wide().flush();
  if (!answer) {
    fmt::print(stderr, "{}\n", answer.error());
    return 1;
  }
  fmt::print("{:.3f}\n", milliseconds);
  return 0;
}

}  // namespace quorvanta::bench
