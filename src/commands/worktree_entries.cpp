// The file tree of the review pane and the file and folder actions on it.

#include "working_tree/worktree_entries.hpp"

#include <cstdint>
#include <string>

#include "commands/areas.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "working_tree/file_tree.hpp"

namespace quorvanta::commands {

// Registers the file tree query and the commands that create, rename and delete entries in the
// worktree. The query reads a payload and writes it out as JSON inside the blocking call, while
// the actions return the result of one working_tree::status function directly. Paths of entries
// are ordinary strings here, given separately from the repository path.
void register_worktree_entries_commands(CommandRegistry& registry) {
  registry.add(
      "query_repository_file_tree",
      [](std::string path, std::uint64_t generation) {
        return run_blocking([&]() -> std::expected<Json, std::string> {
          auto payload = working_tree::status::query_repository_file_tree(path, generation);
          // Just the message text of the error goes back, and the payload is dereferenced only
          // after this check.
          if (!payload) return std::unexpected(payload.error().message());
          return working_tree::status::write_json(*payload);
        });
      },
      "path", "generation");
  registry.add(
      "create_worktree_file",
      [](std::string path, std::string file_path) {
        return run_blocking(
            [&] { return working_tree::status::create_worktree_file(path, file_path); });
      },
      "path", "filePath");
  registry.add(
      "create_worktree_directory",
      [](std::string path, std::string directory_path) {
        return run_blocking(
            [&] { return working_tree::status::create_worktree_directory(path, directory_path); });
      },
      "path", "directoryPath");
  // The old path comes before the new one in the parameters, the call and the names; swapped, the
  // rename would run the wrong way round.
  registry.add(
      "rename_worktree_entry",
      [](std::string path, std::string old_path, std::string new_path) {
        return run_blocking(
            [&] { return working_tree::status::rename_worktree_entry(path, old_path, new_path); });
      },
      "path", "oldPath", "newPath");
  // The caller states whether the entry is a directory, and the flag is passed on unchecked at
  // this level.
  registry.add(
      "delete_worktree_entry",
      [](std::string path, std::string entry_path, bool is_directory) {
        return run_blocking([&] {
          return working_tree::status::delete_worktree_entry(path, entry_path, is_directory);
        });
      },
      "path", "entryPath", "isDirectory");
}

}  // namespace quorvanta::commands
