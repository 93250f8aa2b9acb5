// Recording a branch creation, and naming what HEAD stands on.

#include <fmt/format.h>

#include "support/overloaded.hpp"
#include "undo_actions/journal.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::undo_actions {

using support::Overloaded;

// Branches keep their short name, as checkout passes it to git switch: HEAD on "main" gives Branch
// "main". An unborn branch is treated like any other, and a detached HEAD is kept as its commit.
CheckoutTarget checkout_target(const repository::HeadState& head) {
  return std::visit(Overloaded{
                        [](const repository::BranchHead& branch) -> CheckoutTarget {
                          return {CheckoutTarget::Branch{branch.name}};
                        },
                        [](const repository::UnbornHead& unborn) -> CheckoutTarget {
                          return {CheckoutTarget::Branch{unborn.name}};
                        },
                        [](const repository::DetachedHead& detached) -> CheckoutTarget {
                          return {CheckoutTarget::Detached{detached.commit}};
                        },
                    },
                    head);
}

// Gives the full form that require_head_on compares with, "refs/heads/main" for the branch "main",
// or plain "HEAD" when detached.
std::string checked_out_ref(const repository::RepositorySummary& summary) {
  return std::visit(
      Overloaded{
          [](const repository::BranchHead& branch) { return "refs/heads/" + branch.name; },
          [](const repository::UnbornHead& unborn) { return "refs/heads/" + unborn.name; },
          [](const repository::DetachedHead&) { return std::string("HEAD"); },
      },
      summary.head);
}

RecordResult record_branch_create(const std::filesystem::path& repository,
                                  const std::string& branch, const std::string& target,
                                  const repository::RepositorySummary& before) {
  // Taken from the summary made before the creation, since HEAD may stand on the new branch by
  // now. Both operations carry the same previous position, branch and target and differ only in
  // the last flag.
  const auto previous = checkout_target(before.head);
  push_entry(repository, {{UndoOperation::BranchCreate{previous, branch, target, true}},
                          {UndoOperation::BranchCreate{previous, branch, target, false}},
                          fmt::format("Undid Create branch {}.", branch),
                          fmt::format("Redid Create branch {}.", branch)});
  return {};
}

}  // namespace quorvanta::undo_actions
