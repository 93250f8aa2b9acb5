#include "history_actions/interactive_rebase.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <variant>

#include "history_actions/rebase_editor_role.hpp"
#include "history_actions/squash_stash.hpp"
#include "repository/inspection.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/revision_text.hpp"
#include "support/shell_command.hpp"
#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kStateFile = "quorvanta/rebase-reword.json";
constexpr std::string_view kInteractiveNeedsBranch = "interactive rebase requires a checked out branch";
constexpr std::string_view kReorderNeedsBranch = "commit reordering requires a checked out branch";
constexpr std::string_view kReorderBranchChanged = "branch history changed; open commit reordering again";
constexpr std::string_view kInvalidSafetyRef = "invalid rebase safety reference";

// Names that come from a caller or a state file pass this test before a reference is deleted, so
// that an ordinary branch or tag cannot be removed that way.
bool is_safety_reference(std::string_view name) {
  return name.starts_with(kSafetyReferencePrefix);
}

// Linux keeps this link to the running executable, so the answer does not depend on the working
// directory or on the name the program was started by.
std::expected<std::filesystem::path, std::string> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path;
}

// Deletes the safety reference if it still points at `target`; the answer is Git's.
Result<std::string> release_safety_reference(const std::filesystem::path& repository,
                                             const std::string& reference,
                                             const std::string& target) {
  return git_command::run_operation(repository, {"update-ref", "-d", reference, target});
}

// The state file of the rebase in progress, when this program started it.
std::optional<InteractiveRebaseState> state_of_rebase_in_progress(
    const std::filesystem::path& path) {
  auto summary = repository::open_repository(path);
  if (!summary || summary->repository_state != repository::RepositoryState::Rebase) {
    return std::nullopt;
  }
  auto file = interactive_rebase_reword_state_path(summary->path);
  if (!file) return std::nullopt;
  auto state = load_interactive_rebase_state(*file);
  if (!state) return std::nullopt;
  return std::move(*state);
}

}  // namespace

std::string write_interactive_rebase_state(const InteractiveRebaseState& state) {
  Json messages = Json::array();
  for (const auto& reword : state.reword_messages) {
    Json entry = Json::object();
    entry["commit"] = reword.commit;
    entry["message"] = reword.message;
    messages.push_back(std::move(entry));
  }
  Json json = Json::object();
  json["originalHead"] = state.original_head;
  json["safetyRef"] = state.safety_ref;
  json["rewordMessages"] = std::move(messages);
  return support::json::to_compact_text(json);
}

// A missing or mistyped field fails the whole read instead of falling back to a default, so a
// damaged file is not taken for a state without messages. An empty message list is valid.
std::expected<InteractiveRebaseState, std::string> read_interactive_rebase_state(
    std::string_view text) {
  auto json = support::json::parse_strict(text);
  if (!json) return std::unexpected(std::move(json.error()));
  if (!json->is_object()) return std::unexpected(std::string("invalid type: expected a map"));
  InteractiveRebaseState state;
  auto original = support::json::field<std::string>(*json, "originalHead");
  if (!original) return std::unexpected(std::move(original.error()));
  auto reference = support::json::field<std::string>(*json, "safetyRef");
  if (!reference) return std::unexpected(std::move(reference.error()));
  const auto messages = json->find("rewordMessages");
  if (messages == json->end()) return std::unexpected(std::string("missing field `rewordMessages`"));
  if (!messages->is_array()) {
    return std::unexpected(std::string("invalid type for field `rewordMessages`: expected a list"));
  }
  state.original_head = std::move(*original);
  state.safety_ref = std::move(*reference);
  for (const auto& entry : *messages) {
    if (!entry.is_object()) return std::unexpected(std::string("invalid type: expected a map"));
    auto commit = support::json::field<std::string>(entry, "commit");
    if (!commit) return std::unexpected(std::move(commit.error()));
    auto message = support::json::field<std::string>(entry, "message");
    if (!message) return std::unexpected(std::move(message.error()));
    state.reword_messages.push_back({std::move(*commit), std::move(*message)});
  }
  return state;
}

// Git resolves the path, so a linked worktree gets a state file of its own. The printed path may
// be relative: for a repository at /r, .git/quorvanta/rebase-reword.json becomes
// /r/.git/quorvanta/rebase-reword.json.
Result<std::filesystem::path> interactive_rebase_reword_state_path(
    const std::filesystem::path& repository) {
  auto printed =
      git_command::run_stdout(repository, {"rev-parse", "--git-path", std::string(kStateFile)});
  if (!printed) return std::unexpected(std::move(printed.error()));
  std::filesystem::path path(std::string(support::utf8::trim(*printed)));
  return path.is_absolute() ? path : repository / path;
}

std::expected<InteractiveRebaseState, std::string> load_interactive_rebase_state(
    const std::filesystem::path& file) {
  auto text = support::files::read_all(file);
  if (!text) return std::unexpected(std::move(text.error()));
  return read_interactive_rebase_state(*text);
}

std::expected<void, std::string> store_interactive_rebase_state(
    const std::filesystem::path& file, const InteractiveRebaseState& state) {
  auto temporary = file;
  temporary += ".tmp";
  return support::files::write_replacing(file, temporary, write_interactive_rebase_state(state));
}

Json to_json(const CommitReorderSession& session) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["branch"] = session.branch;
  json["startTip"] = session.start_tip;
  json["safetyRef"] = session.safety_ref;
  return json;
}

// Backs up a branch's tip before its commits are rewritten. The branch name and tip must both
// match what the caller saw. The returned start_tip can be older than expected_tip, and it is the
// value that finishing the session needs.
Result<CommitReorderSession> begin_commit_reorder_session(const std::filesystem::path& path,
                                                          std::string_view branch,
                                                          std::string_view expected_tip) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto* head = std::get_if<repository::BranchHead>(&summary->head);
  if (head == nullptr) return std::unexpected(refusal(std::string(kReorderNeedsBranch)));
  if (head->name != branch) return std::unexpected(refusal(std::string(kReorderBranchChanged)));
  const auto& repository = summary->path;
  auto tip = read_head(repository);
  if (!tip) return std::unexpected(std::move(tip.error()));
  if (*tip != expected_tip) return std::unexpected(refusal(std::string(kReorderBranchChanged)));

  CommitReorderSession session{std::string(branch), *tip,
                               std::string(kSafetyReferencePrefix) + std::string(branch)};
  // A backup left by an earlier session is kept, so the oldest tip survives.
  auto existing = git_command::run_stdout(
      repository, {"rev-parse", "--verify", "--quiet", session.safety_ref});
  // The quiet rev-parse fails when the reference does not exist, which just means a first session.
  // If an earlier one left the reference at A and the tip is now B, start_tip becomes A and the
  // update below writes A again.
  if (existing && !support::utf8::trim(*existing).empty()) {
    session.start_tip = std::string(support::utf8::trim(*existing));
  }
  if (auto updated = git_command::run_operation(
          repository, {"update-ref", session.safety_ref, session.start_tip});
      !updated) {
    return std::unexpected(std::move(updated.error()));
  }
  return session;
}

Result<void> finish_commit_reorder_session(const std::filesystem::path& path,
                                           std::string_view safety_ref,
                                           std::string_view expected_start_tip) {
  // The tip must be an object id: a branch name could come to mean another commit, while the
  // deletion depends on the reference still holding the commit the caller knows.
  if (!is_safety_reference(safety_ref) ||
      !support::revision_text::is_object_id(expected_start_tip)) {
    return std::unexpected(refusal(std::string(kInvalidSafetyRef)));
  }
  if (auto whole = repository::refuse_nul_in_path(path); !whole) {
    return std::unexpected(std::move(whole.error()));
  }
  auto released = release_safety_reference(path, std::string(safety_ref),
                                           std::string(expected_start_tip));
  if (!released) return std::unexpected(std::move(released.error()));
  return {};
}

// The state is read before the file is removed, because it names the reference and the commit that
// reference should hold. A file that does not parse is removed too, and its reference is left in
// place.
void clear_interactive_rebase_plan_state(const std::filesystem::path& repository) {
  auto file = interactive_rebase_reword_state_path(repository);
  if (!file) return;
  if (auto state = load_interactive_rebase_state(*file);
      state && is_safety_reference(state->safety_ref)) {
    (void)release_safety_reference(repository, state->safety_ref, state->original_head);
  }
  ::unlink(file->c_str());
}

Result<void> cleanup_stale_interactive_rebase_plan_state(const std::filesystem::path& path) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // In another state, a stopped rebase may still need its messages and backup. In the Clean state
  // a remaining plan file is a leftover. The squash stash is restored last, and its outcome
  // becomes this function's.
  if (summary->repository_state != repository::RepositoryState::Clean) return {};
  clear_interactive_rebase_plan_state(summary->path);
  return squash_stash::restore_squash_stash(summary->path);
}

// A command comes back only while a rebase is in progress and reword messages are still waiting;
// an empty list gives nullopt, the same as no rebase.
std::optional<std::string> interactive_rebase_message_editor(const std::filesystem::path& path) {
  auto state = state_of_rebase_in_progress(path);
  if (!state || state->reword_messages.empty()) return std::nullopt;
  auto command = rebase_editor_command(kMessageEditorMarker);
  if (!command) return std::nullopt;
  return std::move(*command);
}

std::optional<std::pair<std::string, std::string>> interactive_rebase_recovery_reference(
    const std::filesystem::path& path) {
  auto state = state_of_rebase_in_progress(path);
  if (!state) return std::nullopt;
  return std::pair{std::move(state->safety_ref), std::move(state->original_head)};
}

// Removes the message of a commit about to be skipped, so that the next reword does not find it at
// the front. With messages for a and b and the rebase stopped at a, b alone remains; stopped at c,
// which has no message, the list is unchanged. Call it while REBASE_HEAD still names the skipped
// commit.
void discard_skipped_interactive_rebase_message(const std::filesystem::path& path) {
  auto file = interactive_rebase_reword_state_path(path);
  if (!file) return;
  auto state = load_interactive_rebase_state(*file);
  if (!state) return;
  auto stopped = git_command::run_stdout(path, {"rev-parse", "--verify", "REBASE_HEAD"});
  if (!stopped) return;
  if (state->reword_messages.empty() ||
      state->reword_messages.front().commit != support::utf8::trim(*stopped)) {
    return;
  }
  state->reword_messages.erase(state->reword_messages.begin());
  (void)store_interactive_rebase_state(*file, *state);
}

// Git hands its editor settings to a shell, so the path and marker are joined as shell text. The
// marker tells the sequence editor and message editor roles apart.
Result<std::string> rebase_editor_command(std::string_view marker) {
  auto executable = running_executable();
  if (!executable) return std::unexpected(refusal(std::move(executable.error())));
  return support::shell_command_text(*executable, marker);
}

// Builds the command without running it. Git starts the editors as processes of its own, so the
// instructions reach them through environment variables.
Result<InteractiveRebaseLaunch> interactive_rebase_launch(std::string_view base,
                                                          const RebaseEditorInstructions& editor) {
  if (auto checked = refuse_option_like({base}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto sequence_editor = rebase_editor_command(kSequenceEditorMarker);
  if (!sequence_editor) return std::unexpected(std::move(sequence_editor.error()));
  auto message_editor = rebase_editor_command(kMessageEditorMarker);
  if (!message_editor) return std::unexpected(std::move(message_editor.error()));

  InteractiveRebaseLaunch launch;
  // The base itself is not replayed; Git lists the commits after it. Turning updateRefs off
  // overrides the user's setting, which could otherwise move other branches that point into the
  // replayed range.
  launch.arguments = {"-c", "rebase.updateRefs=false", "rebase", "--interactive",
                      std::string(base)};
  auto& environment = launch.environment;
  environment.emplace_back("GIT_SEQUENCE_EDITOR", std::move(*sequence_editor));
  environment.emplace_back("QUORVANTA_REBASE_ORDER", editor.order);
  if (editor.drop) environment.emplace_back("QUORVANTA_REBASE_DROP", *editor.drop);
  if (!editor.fixups.empty()) {
    environment.emplace_back("QUORVANTA_REBASE_FIXUP",
                             support::json::to_compact_text(Json(editor.fixups)));
  }
  if (editor.edit) environment.emplace_back("QUORVANTA_REBASE_EDIT", *editor.edit);
  if (!editor.todo.empty()) {
    environment.emplace_back("QUORVANTA_REBASE_TODO", write_todo_items(editor.todo));
  }
  // Whenever Git wants a message it asks this program: a reword gets the
  // caller's message, any other stop keeps the text Git proposes.
  environment.emplace_back("GIT_EDITOR", std::move(*message_editor));
  return launch;
}

// A rebase that stops partway counts as a success here, so callers must look at the repository
// state in the result to learn whether it finished.
Result<HistoryActionResult> run_interactive_rebase(const RepositorySummary& repository,
                                                   std::string_view base,
                                                   std::string_view expected_head,
                                                   const RebaseEditorInstructions& editor,
                                                   std::string undo_label) {
  const auto& root = repository.path;
  auto launch = interactive_rebase_launch(base, editor);
  if (!launch) return std::unexpected(std::move(launch.error()));

  const bool keeps_plan_state = !editor.todo.empty();
  if (keeps_plan_state) {
    const auto* head = std::get_if<repository::BranchHead>(&repository.head);
    if (head == nullptr) return std::unexpected(refusal(std::string(kInteractiveNeedsBranch)));
    auto file = interactive_rebase_reword_state_path(root);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto created = support::files::create_directories(file->parent_path()); !created) {
      return std::unexpected(refusal(std::move(created.error())));
    }
    auto session = begin_commit_reorder_session(root, head->name, expected_head);
    if (!session) return std::unexpected(std::move(session.error()));
    // start_tip is stored rather than expected_head, because clearing deletes the reference only
    // if it still holds the stored commit. With an older backup at A and HEAD at B, storing B
    // would leave the reference behind.
    InteractiveRebaseState state{session->start_tip, session->safety_ref, {}};
    for (const auto& item : editor.todo) {
      if (item.action == InteractiveRebaseTodoAction::Reword) {
        state.reword_messages.push_back({item.commit, item.message.value_or("")});
      }
    }
    // Without a file to name it, later cleanup could not find the reference, so it is released at
    // once.
    if (auto stored = store_interactive_rebase_state(*file, state); !stored) {
      (void)finish_commit_reorder_session(root, session->safety_ref, session->start_tip);
      return std::unexpected(refusal(std::move(stored.error())));
    }
  }
  const auto clear_plan_state = [&] {
    if (keeps_plan_state) clear_interactive_rebase_plan_state(root);
  };

  // An error here means Git gave no result at all; a nonzero exit comes back as a result and is
  // judged below.
  auto run = git_command::output_with_env(root, launch->arguments, launch->environment);
  if (!run) {
    clear_plan_state();
    return std::unexpected(std::move(run.error()));
  }
  git_command::record_operation(root, launch->arguments, *run);
  const auto output = git_command::combined_output_bytes(run->stdout_bytes, run->stderr_bytes);

  auto reopened = repository::open_repository(root);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  // The exit status alone cannot tell a stop from a failure: an edit stop exits with zero and a
  // conflict with nonzero, both leaving a rebase in progress. A nonzero exit with no rebase in
  // progress is the failure.
  if (reopened->repository_state != repository::RepositoryState::Rebase && !run->status.success()) {
    clear_plan_state();
    return std::unexpected(git_failure(output));
  }
  auto summary = repository::open_repository(root);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto new_head = read_head(root);
  if (!new_head) return std::unexpected(std::move(new_head.error()));
  // HEAD is detached while a rebase is stopped and the branch has not moved yet, so there is no
  // finished move to record. The plan state is kept for the rest of the rebase.
  if (summary->repository_state != repository::RepositoryState::Clean) {
    return HistoryActionResult{std::move(*summary), std::move(*new_head), output};
  }
  // The whole rebase becomes one undo step, from expected_head to the new head, however many
  // commits were replayed.
  if (auto recorded =
          undo_actions::record_ref_move(root, undo_actions::checked_out_ref(*summary),
                                        std::string(expected_head), *new_head, true, undo_label);
      !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  clear_plan_state();
  return HistoryActionResult{std::move(*summary), std::move(*new_head), output};
}

}  // namespace quorvanta::history_actions
