#include "history_actions/squash.hpp"

#include <unordered_set>
#include <utility>

#include "git_command/git_command.hpp"
#include "history_actions/commit_walk.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/rebase_todo.hpp"
#include "history_actions/squash_stash.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kSquashHeadChanged = "HEAD changed; review the squash action again";
constexpr std::string_view kTwoCommits = "select at least two commits to squash";
constexpr std::string_view kSquashNeedsCleanTree = "squash requires a clean working tree";
constexpr std::string_view kTwoDistinct = "select at least two distinct commits to squash";
constexpr std::string_view kSquashNotOnBranch = "the selected commits are not on the current branch";
constexpr std::string_view kNotContiguous =
    "squash requires a contiguous first-parent range on the current branch";
constexpr std::string_view kReachesRoot =
    "squashing a range that includes the root commit is not supported yet";
constexpr std::string_view kNothingSelected = "no commits selected to squash";
constexpr std::string_view kTreeChanged =
    "squash changed the final tree unexpectedly; undo the history action before continuing";
constexpr std::string_view kSquashUndoLabel = "Squash commits";
constexpr std::string_view kBelowHeadDetail =
    "Combined the selected range, replayed later commits, and verified the final tree is "
    "unchanged.";

// Peels the commit to its tree id; equal tree ids mean equal content, whatever the commits'
// messages, dates or parents are.
Result<std::string> tree_of(const std::filesystem::path& repository, const std::string& commit) {
  auto output = git_command::run_stdout(repository, {"rev-parse", commit + "^{tree}"});
  if (!output) return std::unexpected(std::move(output.error()));
  return std::string(support::utf8::trim(*output));
}

// The selected run of HEAD's first-parent line and the commit below it.
struct SelectedRun {
  std::size_t above = 0;             // commits of the line newer than the run
  std::vector<SquashCommit> commits;  // newest first
  std::string base;
};

// Finds the run by scanning the line from HEAD downwards. With the line D, C, B, A and the
// selection {C, B}, start is 1 and end is 3, so one commit lies above the run and the base is A.
Result<SelectedRun> selected_run(const std::filesystem::path& repository, std::string_view head,
                                 const std::unordered_set<std::string>& selection) {
  auto line = first_parent_line(repository, head);
  if (!line) return std::unexpected(std::move(line.error()));
  std::size_t start = 0;
  while (start < line->size() && !selection.contains((*line)[start])) ++start;
  if (start == line->size()) return std::unexpected(refusal(std::string(kSquashNotOnBranch)));
  auto end = start;
  while (end < line->size() && selection.contains((*line)[end])) ++end;
  // The scan stops at the first unselected commit, so a gap leaves the run shorter than the
  // selection: {D, B} gives a run of 1 against 2. A selected commit that is not on the line at all
  // ends here too.
  if (end - start < selection.size()) return std::unexpected(refusal(std::string(kNotContiguous)));
  // A run that reaches the end of the line has no commit below it to serve as the base.
  if (end == line->size()) return std::unexpected(refusal(std::string(kReachesRoot)));

  auto walked = first_parent_commits(repository, head, end);
  if (!walked) return std::unexpected(std::move(walked.error()));
  // This second read supplies the subjects and is indexed in step with `line`, so it must have
  // exactly `end` entries; any other count is reported as a changed HEAD.
  if (walked->size() != end) return std::unexpected(refusal(std::string(kSquashHeadChanged)));
  SelectedRun run{start, {}, (*line)[end]};
  for (auto index = start; index < end; ++index) {
    run.commits.push_back({(*walked)[index].id, (*walked)[index].subject});
  }
  return run;
}

// The author of a commit as Git's commit takes it from the environment:
// name, e-mail and the date in Git's internal form.
Result<git_command::EnvironmentPairs> author_of(const std::filesystem::path& repository,
                                                const std::string& commit) {
  auto shown = git_command::run_stdout(
      repository, {"show", "--no-show-signature", "--no-patch", "--date=raw",
                   "--format=%an%x00%ae%x00%ad", commit, "--"});
  if (!shown) return std::unexpected(std::move(shown.error()));
  const std::string_view text = support::utf8::trim_end(*shown);
  const auto first = text.find('\0');
  const auto second = first == std::string_view::npos ? first : text.find('\0', first + 1);
  // When the first separator is missing, `second` is npos as well, so this one test covers both.
  if (second == std::string_view::npos) {
    return std::unexpected(git_failure("unexpected commit author output"));
  }
  // The raw date is seconds and an offset; the "@" makes Git take the number as a timestamp, as in
  // "@1700000000 +0100".
  return git_command::EnvironmentPairs{
      {"GIT_AUTHOR_NAME", std::string(text.substr(0, first))},
      {"GIT_AUTHOR_EMAIL", std::string(text.substr(first + 1, second - first - 1))},
      {"GIT_AUTHOR_DATE", "@" + std::string(text.substr(second + 1))}};
}

// Soft reset to the base and one commit from the unchanged index, written by
// the oldest selected commit's author at its date, as the squash below HEAD
// keeps it. When the commit is refused (a hook), the branch goes back where
// it was.
Result<HistoryActionResult> squash_at_head(const RepositorySummary& summary,
                                           const std::string& head, const std::string& base,
                                           const SquashCommit& oldest, const std::string& message) {
  const auto& repository = summary.path;
  auto author = author_of(repository, oldest.id);
  if (!author) return std::unexpected(std::move(author.error()));
  // The author is read before this point, so a failure there leaves the branch untouched. A soft
  // reset moves only the branch: the index still holds the old HEAD's tree, and that is what the
  // commit below records.
  if (auto reset = git_command::run_operation(repository, {"reset", "--soft", base}); !reset) {
    return std::unexpected(std::move(reset.error()));
  }
  auto output =
      git_command::run_stdin_operation(repository, {"commit", "--file=-"}, message, *author);
  // The index has not been changed by this function, so another soft reset is enough to go back;
  // its own result is ignored and the caller gets the commit's error.
  if (!output) {
    (void)git_command::run_operation(repository, {"reset", "--soft", head});
    return std::unexpected(std::move(output.error()));
  }
  auto commit = read_head(repository);
  if (!commit) return std::unexpected(std::move(commit.error()));
  // The undo entry needs both ends of the move: the head from before the squash and the commit
  // just read back.
  if (auto recorded =
          undo_actions::record_ref_move(repository, undo_actions::checked_out_ref(summary), head,
                                        *commit, true, kSquashUndoLabel);
      !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  return HistoryActionResult{std::move(*reopened), std::move(*commit), std::move(*output)};
}

// The run folded into its oldest commit by the engine: reword that one with
// the combined message, fix the others up into it, pick the rest.
Result<HistoryActionResult> squash_below_head(const RepositorySummary& summary,
                                              const std::string& head, const std::string& base,
                                              const std::unordered_set<std::string>& selection,
                                              const std::string& message) {
  const auto& repository = summary.path;
  auto plan = plan_interactive_rebase_todo(repository, base);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The plan reads HEAD on its own, so a branch that moved after the caller's check is caught
  // before the engine starts.
  if (plan->head != head) return std::unexpected(refusal(std::string(kSquashHeadChanged)));

  RebaseEditorInstructions editor;
  for (std::size_t index = 0; index < plan->commits.size(); ++index) {
    const auto& id = plan->commits[index].id;
    if (index == 0) {
      editor.todo.push_back({id, InteractiveRebaseTodoAction::Reword, message});
    } else {
      editor.todo.push_back({id,
                             selection.contains(id) ? InteractiveRebaseTodoAction::Fixup
                                                    : InteractiveRebaseTodoAction::Pick,
                             std::nullopt});
    }
  }
  editor.order = order_text(plan->commits);
  auto result = run_interactive_rebase(summary, base, head, editor, std::string(kSquashUndoLabel));
  if (!result) return result;
  // A paused rebase is handed back as it stands: its commit is not the final one yet, so comparing
  // trees would mean nothing.
  if (result->repository.repository_state != repository::RepositoryState::Clean) return result;

  auto before = tree_of(repository, head);
  if (!before) return std::unexpected(std::move(before.error()));
  auto after = tree_of(repository, result->commit);
  if (!after) return std::unexpected(std::move(after.error()));
  // On a mismatch the rewritten branch stays in place, and the message sends the user to the undo
  // action.
  if (*before != *after) return std::unexpected(refusal(std::string(kTreeChanged)));
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  // Noted only once the tree check has passed, because the recorded detail claims an unchanged
  // tree.
  tool_compatibility::record_agent_capability("git", support::utf8::path_text(git->program),
                                              "git_squash_below_head", "supported",
                                              kBelowHeadDetail);
  return result;
}

}  // namespace

Result<HistoryActionResult> squash_commits(const std::filesystem::path& path,
                                           const std::vector<std::string>& commits,
                                           std::string_view expected_head) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto repository = summary->path;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  // Checked here so that a stale request does not touch the local changes; squash_commits_clean
  // checks again after the stash.
  if (*head != expected_head) return std::unexpected(refusal(std::string(kSquashHeadChanged)));
  // A selection that can never be squashed is refused before the local
  // changes are put aside.
  if (commits.size() < 2) return std::unexpected(refusal(std::string(kTwoCommits)));
  if (auto saved = squash_stash::save_for_action(*summary, "squash"); !saved) {
    return std::unexpected(std::move(saved.error()));
  }

  auto squashed = squash_commits_clean(repository, commits, expected_head);
  // Runs after a failed squash too, since the local changes are still in the stash then. If the
  // rebase has paused, this succeeds without restoring and keeps the stash recorded for a later
  // call.
  auto restored = squash_stash::restore_squash_stash(repository);
  if (!restored) {
    if (squashed) {
      return std::unexpected(
          refusal("Squash finished or paused, but local changes could not be restored: " +
                  restored.error().message()));
    }
    // Both errors are joined so that the failed restore does not hide why the squash itself
    // failed.
    return std::unexpected(
        refusal(squashed.error().message() + "; " + restored.error().message()));
  }
  if (!squashed) return squashed;
  // The summary inside the result was taken before the restore, so it is replaced by one read now;
  // the commit and the output stay.
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  squashed->repository = std::move(*reopened);
  return squashed;
}

Result<HistoryActionResult> squash_commits_clean(const std::filesystem::path& path,
                                                 const std::vector<std::string>& commits,
                                                 std::string_view expected_head) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head != expected_head) return std::unexpected(refusal(std::string(kSquashHeadChanged)));
  if (commits.size() < 2) return std::unexpected(refusal(std::string(kTwoCommits)));
  // squash_at_head commits whatever the index holds, so a change staged beforehand would end up in
  // the squashed commit.
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  if (!dirty->empty()) return std::unexpected(refusal(std::string(kSquashNeedsCleanTree)));

  // Resolving to full ids makes different spellings of a commit fall together: HEAD and its own id
  // count as one, which the size test after the loop then refuses.
  std::unordered_set<std::string> selection;
  for (const auto& commit : commits) {
    auto resolved = resolve_commit(repository, commit);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    selection.insert(std::move(*resolved));
  }
  if (selection.size() < 2) return std::unexpected(refusal(std::string(kTwoDistinct)));

  auto run = selected_run(repository, *head, selection);
  if (!run) return std::unexpected(std::move(run.error()));
  auto message = squash_message(repository, run->commits);
  if (!message) return std::unexpected(std::move(message.error()));
  // With nothing above the run, its newest commit is HEAD and no later commit has to be replayed.
  // The run is newest first, so back() is the oldest commit, whose author is kept.
  if (run->above == 0) {
    return squash_at_head(*summary, *head, run->base, run->commits.back(), *message);
  }
  return squash_below_head(*summary, *head, run->base, selection, *message);
}

Result<std::string> squash_message(const std::filesystem::path& repository,
                                   const std::vector<SquashCommit>& commits) {
  // Guards front() below, which needs at least one commit.
  if (commits.empty()) return std::unexpected(refusal(std::string(kNothingSelected)));
  if (auto checked = refuse_option_like({commits.front().id}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto newest = git_command::run_stdout(
      repository, {"show", "--no-show-signature", "--no-patch", "--format=%B", commits.front().id, "--"});
  if (!newest) return std::unexpected(std::move(newest.error()));
  // Oldest first, as Git's own squash joins them: the subjects of the older
  // commits from the oldest up, then the newest commit's full message, each
  // after a blank line.
  std::string message;
  // Walks the newest-first list backwards and stops before its front, the newest commit. For C, B,
  // A this writes the subjects of A and B, each followed by a blank line, and C's full message is
  // added after the loop.
  for (auto older = commits.rbegin(); older + 1 < commits.rend(); ++older) {
    message += older->subject;
    message += "\n\n";
  }
  message += support::utf8::trim_end(*newest);
  // Applies when the newest message is blank: the separator after the last older subject would
  // otherwise remain at the end, before the closing line feed.
  if (message.ends_with("\n\n")) message.resize(message.size() - 2);
  message += '\n';
  return message;
}

}  // namespace quorvanta::history_actions
