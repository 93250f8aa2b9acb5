#pragma once
// A repository for the crash tests: a GitFixture with an identity, a
// configuration directory for the program's own files (repositories.json,
// git-operation-log.json), cache and data directories inside its temporary
// directory, and a way to run one command as the window would, in a child
// process, with Git behind a wrapper that can kill that process.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/registry.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::testing::faults {

// Where a run is stopped: before or after the N-th Git run (counted from 1),
// in the middle of the program's N-th file write, or not at all.
enum class StopKind { None, BeforeGit, AfterGit, MidWrite };
struct StopPoint {
  StopKind kind = StopKind::None;
  int n = 0;
  [[nodiscard]] std::string label() const;
};

// Work the window's shell does without the Dispatcher (the updater), given
// the command's arguments; run in place of the command.
using InPlaceWork = std::function<commands::Answer(const Json& arguments)>;

struct CommandRun {
  bool killed = false;    // the stop point was reached
  bool answered = false;  // the command answered (it was not stopped)
  commands::Answer answer = std::unexpected(std::string("no answer"));
  int git_runs = 0;       // Git runs that started
  int writes = 0;         // program file writes that started (when not stopped)
};

class FaultRepository : public GitFixture {
 public:
  FaultRepository();

  [[nodiscard]] std::filesystem::path config() const { return root() / "config"; }
  [[nodiscard]] std::string path_text() const { return path().string(); }

  // The full id of a revision.
  [[nodiscard]] std::string id(const std::string& revision) const;
  // A bare repository beside the working tree, added as remote "origin",
  // with the current branch pushed and tracked.
  void add_origin();
  // A second clone of origin, for changes that arrive from elsewhere.
  [[nodiscard]] std::filesystem::path other_clone() const;

  // Runs the command as the window would, in a child process, with no stop;
  // for the planning call that precedes an executing one.
  commands::Answer call(std::string_view command, const Json& arguments) const;

  // Runs the command in a child process whose Git is the counting wrapper and
  // which is killed at `stop`. The warm-up commands run first in the same
  // process, unstopped and uncounted.
  // `after_warm_up` runs in that process once the warm-up is done; `work`,
  // when given, runs in place of the command and is stopped the same way.
  CommandRun run(std::string_view command, const Json& arguments, StopPoint stop,
                 const std::vector<std::pair<std::string, Json>>& warm_up = {},
                 const std::function<void()>& after_warm_up = {},
                 const InPlaceWork& work = {}) const;

 private:
  ScopedEnvironment environment_;
};

}  // namespace quorvanta::testing::faults
