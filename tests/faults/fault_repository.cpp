/*
 * Runs application commands in a forked child process and can kill that child at a chosen Git run
 * or halfway through a chosen file write. Parent, child and Git wrapper communicate through files
 * in a lab directory that is emptied before each run. The wrapper leaves a marker per Git run and
 * reads there whether to stop and whom to kill; the child leaves its answer and its write count.
 * Once the child has ended, the parent turns these files into the result.
 */
#include "faults/fault_repository.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commands/app_state.hpp"
#include "faults/forked_child.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/files.hpp"
#include "support/git_output.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;

// The counting wrapper: numbers each run and, at the chosen run, kills the
// command's process before starting Git or after Git returned. It starts no
// program but Git (a run costs one shell and Git): a run takes the first number
// whose marker file it creates exclusively (the shell's noclobber opens with
// O_EXCL; `true` and not `:`, whose failed redirection would end the shell),
// so runs that start together still get a number each.
constexpr std::string_view kWrapper = R"sh(lab='{}'
n=1
set -C
until true 2>/dev/null >"$lab/run.$n"; do n=$((n + 1)); done
set +C
stop=
if [ -f "$lab/stop" ]; then read -r stop <"$lab/stop"; fi
if [ "$stop" = "before $n" ]; then read -r target <"$lab/target"; kill -9 "$target"; exit 1; fi
if [ "$stop" = "after $n" ]; then git "$@"; status=$?; read -r target <"$lab/target"; kill -9 "$target"; exit $status; fi
exec git "$@"
)sh";

// The write stop of this (child) process; set before the command runs.
int write_stop = 0;
// Atomic, so that writes started on different threads still get a number each.
std::atomic<int> writes_started{0};

// The count is raised before the comparison, so the first write is number 1 and a write_stop of 0
// matches none. With write_stop at 2, the first call returns and the second puts 5 of 11 bytes in
// the file before the kill, which leaves no chance for cleanup.
void stop_mid_write(int fd, std::string_view bytes) {
  if (++writes_started != write_stop) return;
  // Half the bytes reach the file, then the process is gone.
  (void)!::write(fd, bytes.data(), bytes.size() / 2);
  ::kill(::getpid(), SIGKILL);
}

// A plain stream does not pass through the write interruption of support::files, so the lab's own
// files are neither counted nor cut.
void write_plain(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The Git runs the wrapper numbered in `lab`: one marker file each.
int counted_runs(const fs::path& lab) {
  // The wrapper makes its marker before it looks for a stop, so the run at which the child is
  // killed is counted too.
  int runs = 0;
  for (const auto& entry : fs::directory_iterator(lab)) {
    if (entry.path().filename().string().starts_with("run.")) ++runs;
  }
  return runs;
}

// Paths are collected first because removing entries during the iteration leaves it unspecified
// what the iterator still visits.
void forget_counted_runs(const fs::path& lab) {
  std::vector<fs::path> markers;
  for (const auto& entry : fs::directory_iterator(lab)) {
    if (entry.path().filename().string().starts_with("run.")) markers.push_back(entry.path());
  }
  for (const auto& marker : markers) fs::remove(marker);
}

// A missing or empty file counts as 0. That is the case for the write count of a child killed
// during its command, which never gets to record it.
int read_number(const fs::path& path) {
  const auto text = fs::exists(path) ? read_file(path) : std::string();
  return text.empty() ? 0 : std::atoi(text.c_str());
}

// Runs the command in this process as the window would and records the answer.
[[noreturn]] void run_command_here(const fs::path& config, const fs::path& lab,
                                   std::string_view command, const Json& arguments,
                                   const std::vector<std::pair<std::string, Json>>& warm_up = {},
                                   const std::function<void()>& after_warm_up = {},
                                   const InPlaceWork& work = {}) {
  if (auto configured = git_operation_log::configure(config / "git-operation-log.json");
      !configured) {
    // Failures are recorded as answers too, so the parent returns this error instead of finding no
    // answer. The replace handler keeps invalid UTF-8 in the text from making dump throw.
    write_plain(lab / "answer.json", Json{{"ok", false}, {"error", "log: " + configured.error()}}
                                         .dump(-1, ' ', false, Json::error_handler_t::replace));
    ::_exit(4);
  }
  // The tool paths chosen in the set-up (onboarding.json) and the diagnostics
  // switch live beside the rest.
  tool_configuration::initialize(config);
  app_diagnostics::initialize(config, {});
  auto app = std::make_unique<TestApp>();
  app->handle.register_state(
      std::make_unique<commands::AppState>(config / "repositories.json", std::nullopt));
  // The warm-up shares the process and the app with the command, so whatever state it builds in
  // memory is there when the command starts.
  for (const auto& [name, warm_up_arguments] : warm_up) {
    if (auto answer = app->call(name, warm_up_arguments); !answer) {
      write_plain(lab / "answer.json",
                  Json{{"ok", false}, {"error", "warm-up " + name + ": " + answer.error()}}.dump(
                      -1, ' ', false, Json::error_handler_t::replace));
      ::_exit(5);
    }
  }
  // Called before the markers are cleared, so a Git run it starts through the wrapper is not
  // counted as the command's.
  if (after_warm_up) after_warm_up();
  // Counting starts with the command itself.
  forget_counted_runs(lab);
  // The wrapper looks only for "stop", so until this rename no stop can fire. Otherwise "before 1"
  // would kill the child at the first Git run of the warm-up.
  if (fs::exists(lab / "stop.pending")) fs::rename(lab / "stop.pending", lab / "stop");
  writes_started = 0;
  support::files::set_write_interruption(stop_mid_write);
  const auto answer = work ? work(arguments) : app->call(command, arguments);
  support::files::set_write_interruption(nullptr);
  const Json record = answer ? Json{{"ok", true}, {"value", *answer}}
                             : Json{{"ok", false}, {"error", answer.error()}};
  write_plain(lab / "answer.json", record.dump(-1, ' ', false, Json::error_handler_t::replace));
  write_plain(lab / "writes", std::to_string(writes_started.load()));
  // _exit flushes no stdio buffers and runs no destructors, so pending output has to be written
  // out here.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

std::string StopPoint::label() const {
  switch (kind) {
    case StopKind::None: return "no stop";
    case StopKind::BeforeGit: return fmt::format("before Git run {}", n);
    case StopKind::AfterGit: return fmt::format("after Git run {}", n);
    case StopKind::MidWrite: return fmt::format("in file write {}", n);
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return "?";
}

FaultRepository::FaultRepository() {
  // Attachments and other cached files stay inside the test's directory.
  environment_.set("XDG_CACHE_HOME", (root() / "home" / ".cache").string())
      .set("XDG_DATA_HOME", (root() / "home" / ".local" / "share").string());
  // Git needs an identity to commit; set globally, it also serves the second clone.
  git({"config", "--global", "user.name", "Quorvanta Test"});
  git({"config", "--global", "user.email", "test@example.com"});
  fs::create_directories(config());
}

std::string FaultRepository::id(const std::string& revision) const {
  // With --verify, anything that does not name exactly one object is an error. An annotated tag
  // gives the id of the tag object.
  return trimmed(git({"rev-parse", "--verify", revision}));
}

// Needs a commit to push, and can be called once per repository, since adding a remote that exists
// fails.
void FaultRepository::add_origin() {
  const auto origin = root() / "origin.git";
  git({"init", "-q", "--bare", origin.string()});
  git({"remote", "add", "origin", origin.string()});
  git({"push", "-q", "-u", "origin", "HEAD"});
}

fs::path FaultRepository::other_clone() const {
  const auto other = root() / "other";
  if (!fs::exists(other)) {
    git({"clone", "-q", (root() / "origin.git").string(), other.string()});
    // The bare repository's HEAD may name another default branch, so main is created or reset
    // explicitly.
    git({"-C", other.string(), "checkout", "-q", "-B", "main", "origin/main"});
  }
  return other;
}

// Uses a lab of its own and no wrapper, so a planning call has no stops.
commands::Answer FaultRepository::call(std::string_view command, const Json& arguments) const {
  const auto lab = root() / "plan-lab";
  fs::remove_all(lab);
  fs::create_directories(lab);
  const auto config_directory = config();
  run_in_child([&] { run_command_here(config_directory, lab, command, arguments); });
  if (!fs::exists(lab / "answer.json")) return std::unexpected(std::string("no answer"));
  const auto record = Json::parse(read_file(lab / "answer.json"));
  if (record["ok"].get<bool>()) return record["value"];
  return std::unexpected(record["error"].get<std::string>());
}

CommandRun FaultRepository::run(std::string_view command, const Json& arguments, StopPoint stop,
                                const std::vector<std::pair<std::string, Json>>& warm_up,
                                const std::function<void()>& after_warm_up,
                                const InPlaceWork& work) const {
  const auto lab = root() / "fault-lab";
  fs::remove_all(lab);
  fs::create_directories(lab);
  // The script is a format string: its one pair of braces becomes the lab path, and a literal
  // brace added to it would have to be doubled.
  write_script(lab / "git", fmt::format(kWrapper, lab.string()));
  if (stop.kind == StopKind::BeforeGit) {
    // The text must match the wrapper's comparison exactly: n = 3 gives "before 3".
    write_plain(lab / "stop.pending", fmt::format("before {}", stop.n));
  }
  if (stop.kind == StopKind::AfterGit) {
    write_plain(lab / "stop.pending", fmt::format("after {}", stop.n));
  }
  const auto config_directory = config();
  const auto end = run_in_child([&] {
    ::setenv("QUORVANTA_GIT", (lab / "git").c_str(), 1);
    // Written in the child, where getpid names the process to kill. write_stop is likewise set in
    // the child's memory, so the parent's copy stays 0.
    write_plain(lab / "target", std::to_string(::getpid()));
    if (stop.kind == StopKind::MidWrite) write_stop = stop.n;
    run_command_here(config_directory, lab, command, arguments, warm_up, after_warm_up, work);
  });
  CommandRun run;
  run.killed = end.killed;
  run.git_runs = counted_runs(lab);
  run.writes = read_number(lab / "writes");
  if (fs::exists(lab / "answer.json")) {
    run.answered = true;
    const auto record = Json::parse(read_file(lab / "answer.json"));
    if (record["ok"].get<bool>()) {
      run.answer = record["value"];
    } else {
      run.answer = std::unexpected(record["error"].get<std::string>());
    }
  } else if (!end.killed) {
    // No answer is expected after a kill; without one, the child ended by itself and the test
    // cannot go on.
    throw std::runtime_error(fmt::format("the command's process ended without an answer ({})",
                                         end.exit_code >= 0 ? "exit " + std::to_string(end.exit_code)
                                                            : "signal " + std::to_string(end.signal)));
  }
  return run;
}

}  // namespace quorvanta::testing::faults
