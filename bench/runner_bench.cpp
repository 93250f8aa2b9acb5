// Times what the Git runner adds to each run: the same `git` command run
// through git_command::output_with_env and through a bare posix_spawn with the
// runner's own program, arguments and environment (pipes drained, child
// reaped), alternating, and prints the medians and their difference. Then the
// opening of the repository: a fresh read, and the opening of an unchanged
// repository.
//
//   runner_bench <repository> [runs]
//
// The application is set up as the window sets it up (portable Git, its
// environment), over a private configuration directory beside the repository.

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/application.hpp"
#include "app/setup.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "bench_support.hpp"
#include "timing.hpp"

extern "C" char** environ;

namespace {
using quorvanta::bench::median;
using quorvanta::bench::timed_ms;

using namespace quorvanta;

using quorvanta::bench::NullEventSink;

// The argument and environment arrays of one prepared command, built before
// the timing starts.
struct BareCommand {
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit BareCommand(const support::ProcessSpec& spec) {
    argv_storage.push_back(spec.program.native());
    argv_storage.insert(argv_storage.end(), spec.arguments.begin(), spec.arguments.end());
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const auto equals = text.find('=');
      if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& change : spec.environment) {
      if (change.value) {
        variables[change.name] = *change.value;
      } else {
        variables.erase(change.name);
      }
    }
    for (const auto& [name, value] : variables) env_storage.push_back(name + "=" + value);
    for (auto& argument : argv_storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& entry : env_storage) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  // Spawns, drains both outputs and reaps; answers the bytes of standard output.
  std::size_t run() {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    std::size_t bytes = 0;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
      ::poll(fds, 2, -1);
      for (auto& fd : fds) {
        if (fd.fd < 0 || fd.revents == 0) continue;
        const ssize_t count = ::read(fd.fd, buffer, sizeof buffer);
        if (count > 0) {
          if (&fd == &fds[0]) bytes += static_cast<std::size_t>(count);
        } else {
          ::close(fd.fd);
          fd.fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return bytes;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: runner_bench <repository> [runs]\n");
    return 2;
  }
  const std::filesystem::path repository = argv[1];
  const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 101;
  const std::vector<std::string> arguments = {"rev-parse", "HEAD"};

  const auto configuration = std::filesystem::temp_directory_path() / "quorvanta-runner-bench";
  std::filesystem::create_directories(configuration);
  NullEventSink events;
  app::Application handle(events);
  const auto executable_directory = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::vector<std::string> program_arguments = {"quorvanta-bench"};
  if (auto ready = app::run_setup(handle, program_arguments, configuration, executable_directory);
      !ready) {
    fmt::print(stderr, "set-up failed: {}\n", ready.error());
    return 1;
  }

  auto prepared = git_command::command();
  if (!prepared) {
    fmt::print(stderr, "git is unavailable: {}\n", prepared.error().message());
    return 1;
  }
  prepared->arg("-C").arg(repository.native());
  for (const auto& argument : arguments) prepared->arg(argument);
  BareCommand bare(*prepared);

  std::vector<double> ours, theirs, preparation;
  for (int run = 0; run < runs; ++run) {
    theirs.push_back(timed_ms([&] {
      if (bare.run() == 0) std::abort();
    }));
    ours.push_back(timed_ms([&] {
      auto output = git_command::output_with_env(repository, arguments, {});
      if (!output || !output->status.success()) std::abort();
    }));
    preparation.push_back(timed_ms([&] {
      if (!git_command::command()) std::abort();
    }));
  }
  fmt::print("{} {} ({} runs each, alternating)\n", prepared->program.native(),
             fmt::join(arguments, " "), runs);
  fmt::print("  bare posix_spawn      {:8.3f} ms\n", median(theirs));
  fmt::print("  git_command runner    {:8.3f} ms\n", median(ours));
  fmt::print("  runner's own cost     {:8.3f} ms per run\n", median(ours) - median(theirs));
  fmt::print("  preparation alone     {:8.3f} ms per run\n", median(preparation));

  std::vector<double> fresh, unchanged;
  // Settled files are older than the cache's guard age; a repository just
  // written is read afresh on every open until then.
  for (int run = 0; run < std::min(runs, 21); ++run) {
    fresh.push_back(timed_ms([&] {
      if (!repository::open_repository_once(repository)) std::abort();
    }));
    unchanged.push_back(timed_ms([&] {
      if (!repository::open_repository(repository)) std::abort();
    }));
  }
  fmt::print("open_repository\n");
  fmt::print("  fresh read            {:8.3f} ms\n", median(fresh));
  fmt::print("  unchanged repository  {:8.3f} ms\n", median(unchanged));
  return 0;
}
