#pragma once
// One benchmark: a command called through the dispatcher, beside the git
// command line that does the same work.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"

namespace quorvanta::bench {

struct Fixtures {
  std::filesystem::path history;    // 1,000,000 commits with merges
  std::filesystem::path references;  // a smaller history with 10,000 tags
  std::filesystem::path worktree;   // 100,000 files with a few thousand changes
  std::filesystem::path merge_heavy;  // a busy project's shape (bench/fixtures/merge_heavy.sh)
  // The same with 6,736 pull-request references nobody sees (bench/fixtures/pull_refs.sh).
  std::filesystem::path merge_heavy_pulls;
  // The same with a root .gitattributes, a gone upstream and a tag of a tag
  // (bench/fixtures/attributes_shape.sh).
  std::filesystem::path merge_heavy_attributes;
  // 80,000 commits shaped like a large real project (bench/fixtures/real_shaped.mjs).
  std::filesystem::path real_shaped;
  // The same without a commit-graph; its configuration turns the graph off
  // (core.commitGraph false) so that no run writes one.
  std::filesystem::path real_shaped_no_graph;
  std::filesystem::path merge;        // a branch of 10,000 commits to merge into main
  std::filesystem::path tags;         // 100,000 commits and no tags
};

struct BenchCase {
  std::string name;
  std::string command;
  // The arguments of the timed call. Preparation that is not timed (paging to
  // a depth, say) happens here; no value means the case cannot run.
  std::function<std::optional<Json>(const Fixtures&, commands::Dispatcher&)> arguments;
  // The git command line doing the same work, run in the same repository.
  std::function<std::vector<std::string>(const Fixtures&)> git_arguments;
  // Further git command lines that belong to the same work (run after the
  // first one and timed with it); none when unset.
  std::function<std::vector<std::vector<std::string>>(const Fixtures&)> more_git_runs;
  std::function<std::filesystem::path(const Fixtures&)> repository;
  std::string target;  // the ratio we hold ourselves to, as text
  // Git runs that answer a yes-or-no question exit with 1 for no.
  int highest_git_exit_code = 0;
  // Whether the case runs with library reads turned off, as the setting that
  // forces command-line reads does (in this process and in the first calls').
  bool command_line_reads = false;
  // Whether the first calls find what an untimed earlier process kept on
  // disk (line counts): a second opening. Otherwise each starts empty.
  bool second_opening = false;
};

std::vector<BenchCase> all_cases();
// Commit details, file patch and line blame (bench/cases_details.cpp).
std::vector<BenchCase> details_cases();
// Working-tree status (bench/cases_working_tree.cpp).
std::vector<BenchCase> working_tree_cases();
// History actions (bench/cases_history_actions.cpp).
std::vector<BenchCase> history_action_cases();
// History pages of the merge-heavy fixture (bench/cases_merge_heavy.cpp).
std::vector<BenchCase> merge_heavy_cases();
// Details, patches and the merge plan on the histories shaped like real
// projects (bench/cases_real_projects.cpp).
std::vector<BenchCase> real_project_cases();
// Merge planning (bench/cases_merge.cpp).
std::vector<BenchCase> merge_cases();
// Version tags (bench/cases_tags.cpp).
std::vector<BenchCase> tag_cases();

// Removes the history fixture's commit-graph, opens its first page and waits
// for the background write; prints the times beside git's own write, and the
// first page once the graph exists in this process and in a new one
// (bench/commit_graph_upkeep.cpp).
void measure_commit_graph_upkeep(const Fixtures& fixtures, commands::Dispatcher& dispatcher,
                                 const std::filesystem::path& fixtures_directory);

// Resident memory and heap after one and after `jumps` deep jumps, each with
// a branch of its own (bench/jump_memory.cpp).
void measure_jump_memory(const Fixtures& fixtures, commands::Dispatcher& dispatcher, int jumps);

}  // namespace quorvanta::bench
