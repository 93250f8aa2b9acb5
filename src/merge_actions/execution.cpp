// Running a reviewed merge into the checked-out branch: the checks shared by
// every mode, the plain and no-fast-forward merges, and the message labels.

#include "merge_actions/execution.hpp"

#include <fmt/format.h>

#include <variant>

#include "git_command/git_command.hpp"
#include "merge_actions/detail/steps.hpp"
#include "merge_actions/planning.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::merge_actions {
namespace detail {

Result<std::string> run_merge_operation(const std::filesystem::path& repository,
                                        std::string_view target,
                                        const std::optional<std::string>& message,
                                        bool accept_conflicts) {
  std::vector<std::string> arguments = {"merge", "--no-edit", "--no-ff"};
  if (message) arguments.insert(arguments.end(), {"-m", *message});
  arguments.emplace_back(target);
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  auto combined = git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes);
  git_command::record_operation_outcome(repository, arguments, output->status.success(), combined);
  if (output->status.success()) return combined;
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  if (accept_conflicts && reopened->repository_state == repository::RepositoryState::Merge) {
    return combined;
  }
  return std::unexpected(RepositoryError::git_failed(std::move(combined)));
}

Result<Reopened> reopen(const std::filesystem::path& repository) {
  auto summary = repository::open_repository(repository);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto head = head_commit(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  return Reopened{std::move(*summary), std::move(*head)};
}

std::string joined_outputs(std::initializer_list<std::string_view> outputs) {
  std::string joined;
  for (const auto output : outputs) {
    const auto text = support::utf8::trim(output);
    if (text.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += text;
  }
  return joined;
}

}  // namespace detail

namespace {

using detail::refusal;

// The command of a plain or no-fast-forward merge, by the plan's kind.
Result<std::string> run_plain_merge(const std::filesystem::path& repository, const MergePlan& plan,
                                    MergeMode mode, const std::string& message) {
  switch (plan.kind) {
    case MergePlanKind::AlreadyUpToDate:
      return std::unexpected(refusal(std::string(detail::kAlreadyMerged)));
    case MergePlanKind::FastForward:
      if (mode == MergeMode::Default) {
        return git_command::run_operation(repository, {"merge", "--ff-only", plan.target});
      }
      return detail::run_merge_operation(repository, plan.target, message, false);
    case MergePlanKind::MergeCommit:
    case MergePlanKind::Conflict:
      return detail::run_merge_operation(repository, plan.target, message, true);
  }
  return std::unexpected(refusal(std::string(detail::kAlreadyMerged)));
}

}  // namespace

std::string clean_merge_label(std::string_view name) {
  std::string label;
  bool blank_pending = false;
  for (std::size_t offset = 0; offset < name.size();) {
    const auto character = support::utf8::decode_at(name, offset);
    const auto length = character.length == 0 ? 1 : character.length;
    if (character.valid && support::utf8::is_whitespace(character.code_point)) {
      blank_pending = !label.empty();
    } else {
      if (blank_pending) label += ' ';
      blank_pending = false;
      label.append(name.substr(offset, length));
    }
    offset += length;
  }
  return label.empty() ? "selected branch" : label;
}

std::string merge_message(std::string_view prefix, const repository::RepositorySummary& summary,
                          std::string_view source_name, std::string_view target) {
  std::string head_label = "detached HEAD";
  if (const auto* branch = std::get_if<repository::BranchHead>(&summary.head)) {
    head_label = clean_merge_label(branch->name);
  } else if (const auto* unborn = std::get_if<repository::UnbornHead>(&summary.head)) {
    head_label = clean_merge_label(unborn->name);
  }
  return fmt::format("{} {} into {}\n\nCommit sha: {}", prefix, clean_merge_label(source_name),
                     head_label, target);
}

Result<MergeResult> execute_merge(const std::filesystem::path& path, std::string_view target,
                                  std::string_view source_name, std::string_view expected_head,
                                  std::string_view expected_target, MergeMode mode) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto head = head_commit(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head != expected_head) return std::unexpected(refusal("HEAD changed; review the merge action again"));
  // The modes that refuse a conflicting merge ask merge-tree again; a plain
  // merge of the reviewed commits lets `git merge` meet any conflict.
  const bool plain = mode == MergeMode::Default || mode == MergeMode::NoFastForward;
  auto plan = plan_merge(repository, target, plain ? ConflictCheck::LeaveToMerge : ConflictCheck::Probe);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->head != expected_head || plan->target != expected_target) {
    return std::unexpected(refusal("repository history changed; review the merge action again"));
  }
  if (!plan->dirty_paths.empty()) return std::unexpected(refusal("merge requires a clean working tree"));

  const auto checked_out = undo_actions::checked_out_ref(*summary);
  const detail::MergeContext context{*summary, *plan, source_name, checked_out};
  switch (mode) {
    case MergeMode::IntoWorkingTree: return detail::execute_into_working_tree(context);
    case MergeMode::RebaseAndMerge: return detail::execute_rebase_and_merge(context);
    case MergeMode::SquashMerge: return detail::execute_squash_merge(context);
    case MergeMode::Default:
    case MergeMode::NoFastForward: break;
  }

  const auto message = merge_message("Merge", *summary, source_name, plan->target);
  auto output = run_plain_merge(repository, *plan, mode, message);
  if (!output) return std::unexpected(std::move(output.error()));
  auto after = detail::reopen(repository);
  if (!after) return std::unexpected(std::move(after.error()));
  // A merge stopped on conflicts stays in progress and has nothing to undo yet.
  if (after->summary.repository_state == repository::RepositoryState::Clean) {
    auto recorded = undo_actions::record_ref_move(repository, checked_out, plan->head, after->head,
                                                  true, fmt::format("Merge {}", source_name));
    if (!recorded) return std::unexpected(std::move(recorded.error()));
  }
  return MergeResult{std::move(after->summary), std::move(after->head), std::move(*output)};
}

}  // namespace quorvanta::merge_actions
