#pragma once
// The mutating commands the crash tests run, each with a repository state in
// which it has real work to do.

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "faults/fault_repository.hpp"

namespace quorvanta::testing::faults {

// What a command may lose when it runs to its end, by design: the contents
// it discards, named by where they were as an image names them ("working-tree
// file b.txt", "index entry b.txt"), and the commits that a revision range
// reaches (as `git rev-list` arguments, read before the command runs: the
// dropped stash), and the stash entries whose saved content it discards (as
// revisions: the deleted stash). A stash commit allowed to go keeps its
// content unless its entry is named here. Anything else it loses is a fault,
// run to its end or killed.
// A file rewritten line by line (a line edit, a hunk discarded, a
// .gitignore entry added) names its place in `lines` with the lines it may
// take out; every other line of the old content stays in the file.
struct AllowedLosses {
  std::set<std::string> places;
  std::vector<std::string> commits;
  std::vector<std::string> stashes;
  std::map<std::string, std::set<std::string>> lines;
};

struct FaultScenario {
  std::string name;     // the test's name: the command, and a variant where there are several
  std::string command;  // the command whose process is killed
  // Builds the repository state and answers the command's arguments.
  std::function<Json(FaultRepository&)> prepare;
  // Commands run first, in the same process and unstopped (the undo journal
  // lives in the process), as name and arguments.
  std::function<std::vector<std::pair<std::string, Json>>(FaultRepository&)> warm_up;
  // The command's own files beyond those every run checks: what is wrong
  // with them after a run, killed or not (nothing when they hold the old or
  // the new content and the next start reads them).
  std::function<std::vector<std::string>(const FaultRepository&)> file_problems;
  // For work the window's shell does without the Dispatcher (the updater):
  // runs in place of `command`, which then only names the work.
  std::function<commands::Answer(const FaultRepository&, const Json& arguments)> in_place;
  // Nothing, for most commands.
  AllowedLosses may_lose = {};
};

// A scenario shows by its name in the test's output.
inline void PrintTo(const FaultScenario& scenario, std::ostream* out) { *out << scenario.name; }

// The scenario, allowed to lose what `may_lose` names.
FaultScenario allowing(FaultScenario scenario, AllowedLosses may_lose);

std::vector<FaultScenario> working_tree_scenarios();
std::vector<FaultScenario> repository_scenarios();
std::vector<FaultScenario> branch_scenarios();
std::vector<FaultScenario> remote_scenarios();
std::vector<FaultScenario> history_scenarios();
std::vector<FaultScenario> stash_scenarios();
// The program's files outside the repository: settings, the diagnostics log,
// the install id, the updater's files, the Codex command rules and the
// agents' attachments.
std::vector<FaultScenario> app_file_scenarios();
// Every group above, in that order.
std::vector<FaultScenario> all_scenarios();

// Shared repository states.
namespace states {
// Three commits on main: a.txt and b.txt, then c.txt, then d.txt.
void history(FaultRepository& repo);
// A branch "topic" one commit (t.txt) ahead of HEAD; HEAD stays on main.
void topic(FaultRepository& repo);
// Unstaged change to a.txt, staged and further unstaged change to b.txt, untracked u.txt.
void dirty(FaultRepository& repo);
// history, then dirty: changes in every place a change can be.
void dirty_history(FaultRepository& repo);
// history, topic, then dirty.
void branched(FaultRepository& repo);
}  // namespace states

// The arguments with `path` set to the repository.
Json with_path(const FaultRepository& repo, Json arguments = Json::object());

}  // namespace quorvanta::testing::faults
