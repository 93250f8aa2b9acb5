// Commands of local branches: checking out a branch or a commit, creating,
// resetting, renaming and deleting branches.

#include <expected>
#include <optional>
#include <string>

#include "branch_actions/branch_changes.hpp"
#include "branch_actions/checkout.hpp"
#include "branch_actions/deletion.hpp"
#include "commands/areas.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {

namespace arguments {

template <>
struct Decoder<branch_actions::BranchCheckoutMode> {
  static std::expected<branch_actions::BranchCheckoutMode, std::string> decode(const Json& value) {
    return branch_actions::branch_checkout_mode_from_json(value);
  }
};

}  // namespace arguments

namespace {

using Text = std::optional<std::string>;

// A branch action's record as the command's JSON, or the failure's text.
template <typename Record>
std::expected<Json, std::string> branch_answer(branch_actions::Result<Record> result) {
  if (!result) return std::unexpected(result.error().message());
  using branch_actions::write_json;
  using repository::write_json;
  return write_json(*result);
}

}  // namespace

void register_branch_commands(CommandRegistry& registry) {
  using branch_actions::BranchCheckoutMode;

  registry.add(
      "plan_branch_checkout",
      [](std::string path, std::string branch, Text remote) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::plan_branch_checkout(path, branch, remote)); });
      },
      "path", "branch", "remote");
  registry.add(
      "execute_branch_checkout",
      [](std::string path, std::string branch, Text remote, BranchCheckoutMode mode) {
        return run_blocking([&] {
          return branch_answer(branch_actions::execute_branch_checkout(path, branch, remote, mode));
        });
      },
      "path", "branch", "remote", "mode");
  registry.add(
      "execute_commit_checkout",
      [](std::string path, std::string commit) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::execute_commit_checkout(path, commit)); });
      },
      "path", "commit");
  registry.add(
      "create_branch",
      [](std::string path, std::string branch, std::string start_point) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::create_branch(path, branch, start_point)); });
      },
      "path", "branch", "startPoint");
  registry.add(
      "reset_existing_branch",
      [](std::string path, std::string branch, std::string start_point) {
        return run_blocking([&] {
          return branch_answer(branch_actions::reset_existing_branch(path, branch, start_point));
        });
      },
      "path", "branch", "startPoint");
  registry.add(
      "rename_branch",
      [](std::string path, std::string branch, std::string new_branch,
         std::string expected_target) {
        return run_blocking([&] {
          return branch_answer(
              branch_actions::rename_branch(path, branch, new_branch, expected_target));
        });
      },
      "path", "branch", "newBranch", "expectedTarget");
  registry.add(
      "plan_branch_deletion",
      [](std::string path, std::string branch) {
        return run_blocking(
            [&] { return branch_answer(branch_actions::plan_branch_deletion(path, branch)); });
      },
      "path", "branch");
  registry.add(
      "delete_branch",
      [](std::string path, std::string branch, std::string expected_target, bool force) {
        return run_blocking([&] {
          return branch_answer(branch_actions::delete_branch(path, branch, expected_target, force));
        });
      },
      "path", "branch", "expectedTarget", "force");
  registry.add(
      "delete_branch_and_worktree",
      [](std::string path, std::string branch, std::string expected_target,
         std::string expected_worktree, bool force) {
        return run_blocking([&] {
          return branch_answer(branch_actions::delete_branch_and_worktree(
              path, branch, expected_target, expected_worktree, force));
        });
      },
      "path", "branch", "expectedTarget", "expectedWorktree", "force");
}

}  // namespace quorvanta::commands
