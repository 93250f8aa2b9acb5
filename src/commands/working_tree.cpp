// The working-tree review pane: status, staging by path, conflicts and committing.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/areas.hpp"
#include "commands/file_path_argument.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "git_command/run_origin.hpp"
#include "working_tree/commit.hpp"
#include "working_tree/conflict_resolution.hpp"
#include "working_tree/message.hpp"
#include "working_tree/path_actions.hpp"
#include "working_tree/status.hpp"
#include "working_tree/status_turn.hpp"

namespace quorvanta::commands {
namespace {

using Paths = FilePathArguments;

}  // namespace

// Registers the working-tree commands, most of which decode their arguments and pass them straight
// to one working_tree function inside run_blocking. The status query does more: it sets the run
// origin, takes a turn for the repository path and then reads the status. Where a function returns
// a structured payload, the handler also turns it into JSON, and error handling varies between
// passing on the message text and passing on the whole error.
void register_working_tree_commands(CommandRegistry& registry) {
  registry.add(
      "query_working_tree_status",
      [](app_events::AppHandle& app, std::string path, std::uint64_t generation,
         std::optional<std::string> known) {
        return run_blocking([&]() -> std::expected<Json, std::string> {
          // With the fingerprint last shown it is the interface's poll, which
          // no one waits on; without, the user looks at the status.
          const git_command::ActingFor acting(known ? git_command::RunOrigin::Program
                                                    : git_command::RunOrigin::View);
          // The turn is taken before the status is read and stays in scope until the JSON has been
          // written. If it cannot be had, the command fails without reading the status. Acting is
          // declared first, so it already applies while the turn is being taken and is destroyed
          // after it.
          const auto turn = working_tree::status::take_status_turn(app.status_reads(), path);
          if (!turn) return std::unexpected(turn.error().message());
          // The known fingerprint is passed on as well as choosing the run origin above, so the
          // query can compare against what the interface last showed.
          auto payload = working_tree::status::query_working_tree_status(path, generation, known);
          if (!payload) return std::unexpected(payload.error().message());
          return working_tree::status::write_json(*payload);
        });
      },
      "path", "generation", "knownFingerprint");
  // Git file names are byte strings and need not be valid Unicode, while JSON strings are text.
  // The paths therefore arrive as FilePathArguments, and path_bytes extracts the bytes to hand
  // over.
  registry.add(
      "stage_working_tree_paths",
      [](std::string path, Paths paths) {
        return run_blocking([&] { return working_tree::stage_paths(path, path_bytes(paths)); });
      },
      "path", "paths");
  registry.add(
      "stage_all_working_tree_changes",
      [](std::string path) { return run_blocking([&] { return working_tree::stage_all(path); }); },
      "path");
  registry.add(
      "unstage_working_tree_paths",
      [](std::string path, Paths paths) {
        return run_blocking([&] { return working_tree::unstage_paths(path, path_bytes(paths)); });
      },
      "path", "paths");
  registry.add(
      "untrack_working_tree_paths",
      [](std::string path, Paths paths) {
        return run_blocking([&] { return working_tree::untrack_paths(path, path_bytes(paths)); });
      },
      "path", "paths");
  registry.add(
      "commit_working_tree",
      [](std::string path, std::string title, std::string description, bool amend, bool sign,
         bool skip_hooks) {
        return run_blocking([&] {
          // The three flags are matched by position, so they must stay in the order amend, sign,
          // skip hooks. A call with amend true, sign false and skipHooks true gives {true, false,
          // true}; a swapped pair would compile and commit with the wrong options.
          return working_tree::commit_working_tree(path, title, description,
                                                   {amend, sign, skip_hooks});
        });
      },
      "path", "title", "description", "amend", "sign", "skipHooks");
  registry.add(
      "query_conflict_resolution",
      [](std::string path, FilePathArgument file_path) {
        return run_blocking(
            [&] { return working_tree::conflict::query_conflict_resolution(path, file_path.bytes); });
      },
      "path", "filePath");
  registry.add(
      "plan_commit_message_edit",
      [](std::string path, std::string commit) {
        // Here the whole RepositoryError is returned, not just its message as in the edit below,
        // so the lambda's return type has to name that error type.
        return run_blocking([&]() -> std::expected<Json, repository::RepositoryError> {
          auto plan = working_tree::message::plan_commit_message_edit(path, commit);
          if (!plan) return std::unexpected(std::move(plan.error()));
          return working_tree::message::to_json(*plan);
        });
      },
      "path", "commit");
  // Changing a commit's message gives that commit and its descendants new ids. The caller
  // therefore sends the head it expects along with the commit, and the outcome is reported in the
  // JSON form of history_actions.
  registry.add(
      "edit_commit_message",
      [](std::string path, std::string commit, std::string expected_head, std::string title,
         std::string description) {
        return run_blocking([&]() -> std::expected<Json, std::string> {
          auto result = working_tree::message::edit_commit_message(path, commit, expected_head,
                                                                   title, description);
          if (!result) return std::unexpected(result.error().message());
          return history_actions::to_json(*result);
        });
      },
      "path", "commit", "expectedHead", "title", "description");
}

}  // namespace quorvanta::commands
