// The review pane's actions that throw changes away or settle them outside
// staging: discarding, resolving conflicts, ignoring paths and the merge tool.

#include <cstddef>
#include <optional>
#include <string>

#include "commands/areas.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/file_path_argument.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "working_tree/conflict_apply.hpp"
#include "working_tree/discard.hpp"
#include "working_tree/ignore_rules.hpp"
#include "working_tree/merge_tool.hpp"

namespace quorvanta::commands {

namespace arguments {

template <>
struct Decoder<working_tree::conflict::ConflictResolutionChoice> {
  static std::expected<working_tree::conflict::ConflictResolutionChoice, std::string> decode(
      const Json& value) {
    return working_tree::conflict::conflict_resolution_choice_from_json(value);
  }
};

}  // namespace arguments

// The Decoder specialization has to stay above this function, because a template must be
// specialized before the first use that would instantiate it.
void register_working_tree_changes_commands(CommandRegistry& registry) {
  using working_tree::conflict::ConflictResolutionChoice;
  using Text = std::optional<std::string>;

  // One path is discarded per call, given as bytes; the command after it takes just the repository
  // path and covers the whole working tree.
  registry.add(
      "discard_working_tree_path",
      [](std::string path, FilePathArgument file_path) {
        return run_blocking([&] { return working_tree::discard_path(path, file_path.bytes); });
      },
      "path", "filePath");
  registry.add(
      "discard_all_working_tree_changes",
      [](std::string path) { return run_blocking([&] { return working_tree::discard_all(path); }); },
      "path");
  // Text is an optional string in this function, so customContent and expectedWorktree can both be
  // absent. An absent value stays distinct from an empty string, which matters for content:
  // resolving to nothing is not the same as giving no content.
  registry.add(
      "apply_conflict_resolution",
      [](std::string path, FilePathArgument file_path, std::size_t conflict_index,
         ConflictResolutionChoice choice, Text custom_content, Text expected_worktree) {
        return run_blocking([&] {
          return working_tree::conflict::apply_conflict_resolution(
              path, file_path.bytes, conflict_index, choice, custom_content, expected_worktree);
        });
      },
      "path", "filePath", "conflictIndex", "choice", "customContent", "expectedWorktree");
  registry.add(
      "add_working_tree_path_to_gitignore",
      [](std::string path, FilePathArgument file_path) {
        return run_blocking([&] { return working_tree::add_path_to_gitignore(path, file_path.bytes); });
      },
      "path", "filePath");
  registry.add(
      "open_merge_tool",
      [](std::string path, FilePathArgument file_path) {
        return run_blocking([&] { return working_tree::open_merge_tool(path, file_path.bytes); });
      },
      "path", "filePath");
}

}  // namespace quorvanta::commands
