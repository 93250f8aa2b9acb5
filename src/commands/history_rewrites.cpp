// Commands of the history rewrites: dropping, reordering, squashing, fixing
// up or stopping at commits, and the interactive rebase todo.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "history_actions/commit_reorder.hpp"
#include "history_actions/drop_commit.hpp"
#include "history_actions/head_reach.hpp"
#include "history_actions/rebase_actions.hpp"
#include "history_actions/rebase_todo.hpp"
#include "history_actions/squash.hpp"

namespace quorvanta::commands::arguments {

// Gives the history rewrites their commands: decoders for the two argument types special to them,
// handlers that run the actions, and the registrations. A handler runs its action in run_blocking,
// mostly through json_answer, which turns the record into JSON and leaves a failure as text for
// command_result to enrich. Commits, placements and expected positions go to the action as
// decoded, with no checks in this layer. The decoders come first because a specialization must be
// declared before a use that would instantiate it.
template <>
struct Decoder<history_actions::CommitReorderPlacement> {
  static std::expected<history_actions::CommitReorderPlacement, std::string> decode(
      const Json& value) {
    return history_actions::commit_reorder_placement_from_json(value);
  }
};

template <>
struct Decoder<history_actions::InteractiveRebaseAction> {
  static std::expected<history_actions::InteractiveRebaseAction, std::string> decode(
      const Json& value) {
    // A failed decode is handed back as its error text, so the caller of decode has to test the
    // result before using the action.
    return history_actions::interactive_rebase_action_from_json(value);
  }
};

}  // namespace quorvanta::commands::arguments

namespace quorvanta::commands::history {
namespace {

namespace actions = history_actions;
using Path = std::filesystem::path;
using Commits = std::vector<std::string>;
using Items = std::vector<actions::InteractiveRebaseTodoItem>;

}  // namespace

Answer plan_drop_commit(Path path, std::string commit) {
  return run_blocking([&] { return json_answer(actions::plan_drop_commit(path, commit)); });
}
Answer execute_drop_commit(Path path, std::string commit, std::string expected_head,
                           std::string expected_base) {
  return run_blocking([&] {
    return json_answer(actions::execute_drop_commit(path, commit, expected_head, expected_base));
  });
}
// Source and target are both strings, so their order carries the meaning: the placement is read
// relative to the pair, and a swap would still compile.
Answer plan_commit_reorder(Path path, std::string source, std::string target,
                           actions::CommitReorderPlacement placement) {
  return run_blocking(
      [&] { return json_answer(actions::plan_commit_reorder(path, source, target, placement)); });
}
// Repeats the plan's source, target and placement and adds the expected head and base, because no
// plan is kept here between the two calls.
Answer execute_commit_reorder(Path path, std::string source, std::string target,
                              actions::CommitReorderPlacement placement, std::string expected_head,
                              std::string expected_base) {
  return run_blocking([&] {
    return json_answer(actions::execute_commit_reorder(path, source, target, placement,
                                                       expected_head, expected_base));
  });
}
// The base may be left out when planning, but the execute handler takes a plain string, so by then
// the caller must name one.
Answer plan_interactive_rebase_todo(Path path, std::optional<std::string> base) {
  return run_blocking([&] { return json_answer(actions::plan_interactive_rebase_todo(path, base)); });
}
Answer execute_interactive_rebase_todo(Path path, std::string base, std::string expected_head,
                                       Items items) {
  return run_blocking([&] {
    return json_answer(actions::execute_interactive_rebase_todo(path, base, expected_head, items));
  });
}
Answer query_head_reaches_commits(Path path, Commits commits) {
  // No json_answer here: command_result turns the returned value into JSON itself, as there is no
  // record to write with to_json.
  return run_blocking([&] { return actions::head_reaches_commits(path, commits); });
}
// The squash has no separate plan command beside it; the expected head is the one position the
// caller states.
Answer squash_commits(Path path, Commits commits, std::string expected_head) {
  return run_blocking(
      [&] { return json_answer(actions::squash_commits(path, commits, expected_head)); });
}
Answer plan_interactive_rebase_action(Path path, Commits commits,
                                      actions::InteractiveRebaseAction action) {
  return run_blocking(
      [&] { return json_answer(actions::plan_interactive_rebase_action(path, commits, action)); });
}
// The action stands before the expected positions, so the first three parameters match those of
// the plan and the two expectations follow.
Answer execute_interactive_rebase_action(Path path, Commits commits,
                                         actions::InteractiveRebaseAction action,
                                         std::string expected_head, std::string expected_base) {
  return run_blocking([&] {
    return json_answer(actions::execute_interactive_rebase_action(path, commits, action,
                                                                  expected_head, expected_base));
  });
}

}  // namespace quorvanta::commands::history

namespace quorvanta::commands {

void register_history_rewrite_commands(CommandRegistry& registry) {
  registry.add("plan_drop_commit", &history::plan_drop_commit, "path", "commit");
  registry.add("execute_drop_commit", &history::execute_drop_commit, "path", "commit",
               "expectedHead", "expectedBase");
  // The first four names are repeated in the same order by execute_commit_reorder, which appends
  // expectedHead and expectedBase.
  registry.add("plan_commit_reorder", &history::plan_commit_reorder, "path", "source", "target",
               "placement");
  registry.add("execute_commit_reorder", &history::execute_commit_reorder, "path", "source",
               "target", "placement", "expectedHead", "expectedBase");
  registry.add("plan_interactive_rebase_todo", &history::plan_interactive_rebase_todo, "path",
               "base");
  registry.add("execute_interactive_rebase_todo", &history::execute_interactive_rebase_todo,
               "path", "base", "expectedHead", "items");
  registry.add("squash_commits", &history::squash_commits, "path", "commits", "expectedHead");
  // The command carries the handler's name, with the query_ prefix that the action behind it
  // lacks.
  registry.add("query_head_reaches_commits", &history::query_head_reaches_commits, "path", "commits");
  registry.add("plan_interactive_rebase_action", &history::plan_interactive_rebase_action, "path",
               "commits", "action");
  registry.add("execute_interactive_rebase_action", &history::execute_interactive_rebase_action,
               "path", "commits", "action", "expectedHead", "expectedBase");
}

}  // namespace quorvanta::commands
