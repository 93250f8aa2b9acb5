// Commands of the history actions: plans and executes of reset, fast-forward,
// cherry-pick and revert (one commit or a selection) and of plain rebases, and
// the reorder sessions of the interactive rebase.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "history_actions/fast_forward.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/pick.hpp"
#include "history_actions/pick_selection.hpp"
#include "history_actions/rebase_execute.hpp"
#include "history_actions/rebase_plans.hpp"
#include "history_actions/reset.hpp"

namespace quorvanta::commands::history {
namespace {

namespace actions = history_actions;
using Path = std::filesystem::path;
using Mainline = std::optional<std::uint64_t>;

}  // namespace

// The handlers run an action of the same name inside run_blocking, on the calling thread. Where
// json_answer is used, it makes JSON of the record or plain text of the error, and run_blocking's
// command_result then enriches that text, so the guidance is added in one place. The execute
// handlers take what the caller expects the repository to hold and pass it on without comparing it
// here. The actions:: prefix matters: a bare call would find the handler itself. The registrations
// at the end tie the handlers to their command names.
Answer plan_reset(Path path, std::string target) {
  return run_blocking([&] { return json_answer(actions::plan_reset(path, target)); });
}
Answer execute_reset(Path path, std::string target, std::string expected_head,
                     actions::ResetMode mode) {
  // The lambda may capture the parameters by reference because run_blocking calls it before
  // returning; work that outlived this call would need copies.
  return run_blocking(
      [&] { return json_answer(actions::execute_reset(path, target, expected_head, mode)); });
}
Answer plan_fast_forward(Path path, std::string target) {
  return run_blocking([&] { return json_answer(actions::plan_fast_forward(path, target)); });
}
// Takes an expected target beside the expected head, since a fast-forward depends on two
// positions: where HEAD stands and where the target points.
Answer execute_fast_forward(Path path, std::string target, std::string expected_head,
                            std::string expected_target) {
  return run_blocking([&] {
    return json_answer(
        actions::execute_fast_forward(path, target, expected_head, expected_target));
  });
}
// An empty mainline is passed on as empty, so the action decides what its absence means.
Answer plan_cherry_pick(Path path, std::string commit, Mainline mainline) {
  return run_blocking([&] { return json_answer(actions::plan_cherry_pick(path, commit, mainline)); });
}
Answer execute_cherry_pick(Path path, std::string commit, std::string expected_head,
                           Mainline mainline) {
  return run_blocking([&] {
    return json_answer(actions::execute_cherry_pick(path, commit, expected_head, mainline));
  });
}
Answer plan_revert(Path path, std::string commit, Mainline mainline) {
  return run_blocking([&] { return json_answer(actions::plan_revert(path, commit, mainline)); });
}
Answer execute_revert(Path path, std::string commit, std::string expected_head,
                      Mainline mainline) {
  return run_blocking([&] {
    return json_answer(actions::execute_revert(path, commit, expected_head, mainline));
  });
}
// The commits reach the action in the order the caller sent them; nothing here sorts them, drops
// duplicates or turns away an empty list.
Answer plan_cherry_pick_selection(Path path, std::vector<std::string> commits) {
  return run_blocking(
      [&] { return json_answer(actions::plan_cherry_pick_selection(path, commits)); });
}
Answer execute_cherry_pick_selection(Path path, std::vector<std::string> commits,
                                     std::string expected_head) {
  return run_blocking([&] {
    return json_answer(actions::execute_cherry_pick_selection(path, commits, expected_head));
  });
}

Answer plan_rebase(Path path, std::string target) {
  return run_blocking([&] { return json_answer(actions::plan_rebase(path, target)); });
}
Answer plan_rebase_branch(Path path, std::string branch, std::string target) {
  return run_blocking([&] { return json_answer(actions::plan_rebase_branch(path, branch, target)); });
}
// Takes the commits ahead of the target, and the registration lists them the same way. Their types
// differ, so the parameter order also decides which argument is read as a list.
Answer plan_rebase_selection(Path path, std::vector<std::string> commits, std::string target) {
  return run_blocking(
      [&] { return json_answer(actions::plan_rebase_selection(path, commits, target)); });
}
Answer execute_rebase(Path path, std::string target, std::string expected_head,
                      std::string expected_target) {
  return run_blocking([&] {
    return json_answer(actions::execute_rebase(path, target, expected_head, expected_target));
  });
}
Answer execute_rebase_branch(Path path, std::string branch, std::string target,
                             std::string expected_head, std::string expected_target) {
  return run_blocking([&] {
    return json_answer(
        actions::execute_rebase_branch(path, branch, target, expected_head, expected_target));
  });
}
// Carries three expectations: the head, the target and the branch. Together with the target they
// are four strings in a row, so a swapped pair in the call below would compile unnoticed.
Answer execute_rebase_selection(Path path, std::vector<std::string> commits, std::string target,
                                std::string expected_head, std::string expected_target,
                                std::string expected_branch) {
  return run_blocking([&] {
    return json_answer(actions::execute_rebase_selection(path, commits, target, expected_head,
                                                         expected_target, expected_branch));
  });
}
// Nothing about the session is kept in this layer. What the finishing call needs, the safety ref
// and the start tip, has to come from the caller again.
Answer begin_commit_reorder_session(Path path, std::string branch, std::string expected_tip) {
  return run_blocking(
      [&] { return json_answer(actions::begin_commit_reorder_session(path, branch, expected_tip)); });
}
Answer finish_commit_reorder_session(Path path, std::string safety_ref,
                                     std::string expected_start_tip) {
  return run_blocking([&] {
    // Returned without json_answer: the action's own result goes to command_result, which answers
    // null if it carries no value and otherwise builds the JSON from the value.
    return actions::finish_commit_reorder_session(path, safety_ref, expected_start_tip);
  });
}
// Needs just the path, so it can be called without the safety ref or tip of a session.
Answer cleanup_stale_interactive_rebase_plan_state(Path path) {
  return run_blocking([&] { return actions::cleanup_stale_interactive_rebase_plan_state(path); });
}

}  // namespace quorvanta::commands::history

namespace quorvanta::commands {

// Inside quorvanta::commands the name history finds commands::history, the handlers above, before
// quorvanta::history. The argument names stand in the order of the handler's parameters and have
// to be moved together with them.
void register_history_action_commands(CommandRegistry& registry) {
  registry.add("plan_reset", &history::plan_reset, "path", "target");
  registry.add("execute_reset", &history::execute_reset, "path", "target", "expectedHead", "mode");
  registry.add("plan_fast_forward", &history::plan_fast_forward, "path", "target");
  registry.add("execute_fast_forward", &history::execute_fast_forward, "path", "target",
               "expectedHead", "expectedTarget");
  // Mainline is the third argument here but the fourth in execute_cherry_pick, where expectedHead
  // comes before it; the revert pair is laid out the same way.
  registry.add("plan_cherry_pick", &history::plan_cherry_pick, "path", "commit", "mainline");
  registry.add("execute_cherry_pick", &history::execute_cherry_pick, "path", "commit",
               "expectedHead", "mainline");
  registry.add("plan_revert", &history::plan_revert, "path", "commit", "mainline");
  registry.add("execute_revert", &history::execute_revert, "path", "commit", "expectedHead",
               "mainline");
  registry.add("plan_cherry_pick_selection", &history::plan_cherry_pick_selection, "path",
               "commits");
  registry.add("execute_cherry_pick_selection", &history::execute_cherry_pick_selection, "path",
               "commits", "expectedHead");
  registry.add("plan_rebase", &history::plan_rebase, "path", "target");
  registry.add("plan_rebase_branch", &history::plan_rebase_branch, "path", "branch", "target");
  registry.add("plan_rebase_selection", &history::plan_rebase_selection, "path", "commits",
               "target");
  registry.add("execute_rebase", &history::execute_rebase, "path", "target", "expectedHead",
               "expectedTarget");
  registry.add("execute_rebase_branch", &history::execute_rebase_branch, "path", "branch",
               "target", "expectedHead", "expectedTarget");
  // Six names for six parameters: expectedBranch comes last, after expectedTarget, as in the
  // handler's signature.
  registry.add("execute_rebase_selection", &history::execute_rebase_selection, "path", "commits",
               "target", "expectedHead", "expectedTarget", "expectedBranch");
  registry.add("begin_commit_reorder_session", &history::begin_commit_reorder_session, "path",
               "branch", "expectedTip");
  // The expectedStartTip given here is a separate argument from the expectedTip of the begin
  // command, so a caller has to send it under its own name.
  registry.add("finish_commit_reorder_session", &history::finish_commit_reorder_session, "path",
               "safetyRef", "expectedStartTip");
  registry.add("cleanup_stale_interactive_rebase_plan_state",
               &history::cleanup_stale_interactive_rebase_plan_state, "path");
}

}  // namespace quorvanta::commands
