#pragma once
// The interactive-rebase engine: Git's own `rebase --interactive` with this
// program as Git's sequence and message editor. The wanted todo travels in
// QUORVANTA_REBASE_* variables; messages for reword stops and the safety
// reference that keeps the branch's old tip travel in a state file inside the
// Git directory (`quorvanta/rebase-reword.json`) until the rebase is over.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git_command/git_command.hpp"
#include "history_actions/readers.hpp"
#include "history_actions/records.hpp"
#include "history_actions/todo_items.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

inline constexpr std::string_view kSafetyReferencePrefix = "refs/quorvanta/rebase-backups/";
// The refusal of every rewrite that meets a root or merge commit where it
// needs a commit with exactly one parent.
inline constexpr std::string_view kOneParentRefusal =
    "commit reordering requires commits with one parent";

struct InteractiveRebaseReword {
  std::string commit;
  std::string message;
  friend bool operator==(const InteractiveRebaseReword&, const InteractiveRebaseReword&) = default;
};

struct InteractiveRebaseState {
  std::string original_head;
  std::string safety_ref;
  std::vector<InteractiveRebaseReword> reword_messages;  // still to hand out, in todo order
};

std::string write_interactive_rebase_state(const InteractiveRebaseState& state);
std::expected<InteractiveRebaseState, std::string> read_interactive_rebase_state(
    std::string_view text);

Result<std::filesystem::path> interactive_rebase_reword_state_path(
    const std::filesystem::path& repository);
// Reads the state file; the error is the text of the failure.
std::expected<InteractiveRebaseState, std::string> load_interactive_rebase_state(
    const std::filesystem::path& file);
// Replaces the state file whole (through a temporary sibling).
std::expected<void, std::string> store_interactive_rebase_state(
    const std::filesystem::path& file, const InteractiveRebaseState& state);

struct CommitReorderSession {
  std::string branch;
  std::string start_tip;
  std::string safety_ref;
};
Json to_json(const CommitReorderSession& session);

Result<CommitReorderSession> begin_commit_reorder_session(const std::filesystem::path& path,
                                                          std::string_view branch,
                                                          std::string_view expected_tip);
Result<void> finish_commit_reorder_session(const std::filesystem::path& path,
                                           std::string_view safety_ref,
                                           std::string_view expected_start_tip);
// Releases the recorded safety reference and deletes the state file; never fails.
void clear_interactive_rebase_plan_state(const std::filesystem::path& repository);
// Clears the plan state and restores a left-over automatic stash, but only
// while no Git operation is in progress.
Result<void> cleanup_stale_interactive_rebase_plan_state(const std::filesystem::path& path);

// For operation recovery.
std::optional<std::string> interactive_rebase_message_editor(const std::filesystem::path& path);
std::optional<std::pair<std::string, std::string>> interactive_rebase_recovery_reference(
    const std::filesystem::path& path);
void discard_skipped_interactive_rebase_message(const std::filesystem::path& path);

// What the sequence editor is to do with Git's todo.
struct RebaseEditorInstructions {
  std::string order;  // JSON array of full ids, oldest first
  std::optional<std::string> drop;
  std::vector<std::string> fixups;
  std::optional<std::string> edit;
  std::vector<InteractiveRebaseTodoItem> todo;
};

// The argument list and environment of every `git rebase --interactive` this
// program starts: other branches never move with the rewritten one, and both
// editors are this executable.
struct InteractiveRebaseLaunch {
  std::vector<std::string> arguments;
  git_command::EnvironmentPairs environment;
};
Result<InteractiveRebaseLaunch> interactive_rebase_launch(std::string_view base,
                                                          const RebaseEditorInstructions& editor);

// The editor command text for one of the two markers, naming this executable.
Result<std::string> rebase_editor_command(std::string_view marker);

Result<HistoryActionResult> run_interactive_rebase(const RepositorySummary& repository,
                                                   std::string_view base,
                                                   std::string_view expected_head,
                                                   const RebaseEditorInstructions& editor,
                                                   std::string undo_label);

}  // namespace quorvanta::history_actions
