// The review pane's commands: commit and compare details, file patches, line
// blame, and acting on worktree and local files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/areas.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/file_path_argument.hpp"
#include "commands/frame.hpp"
#include "commands/patch_whitespace_argument.hpp"
#include "commands/registry.hpp"
#include "commit_details/opener/repository_files.hpp"
#include "commit_details/opener/worktree_files.hpp"
#include "commit_details/queries.hpp"

namespace quorvanta::commands {

// The queries and the image preview run inside run_blocking, while the commands that open or
// reveal a file call the opener directly. The inner lambdas capture the handler's parameters by
// reference, which holds because run_blocking gives back the finished answer before those
// parameters go out of scope.
void register_commit_details_commands(CommandRegistry& registry) {
  namespace details = commit_details;
  namespace patch = commit_details::patch;
  namespace opener = commit_details::opener;
  using patch::PatchWhitespace;
  using Path = std::filesystem::path;
  using Text = std::optional<std::string>;

  // The generation is not looked at here; it goes down with the query, as in the other queries
  // below. The parent may be absent, and the query receives that as an empty optional.
  registry.add(
      "query_commit_details",
      [](Path path, std::string commit, Text parent, std::uint64_t generation) -> Answer {
        return run_blocking(
            [&] { return details::query_commit_details(path, commit, parent, generation); });
      },
      "path", "commit", "parent", "generation");

  registry.add(
      "query_compare_diff_details",
      [](Path path, std::string base, std::string target, std::uint64_t generation) -> Answer {
        return run_blocking(
            [&] { return details::query_compare_diff_details(path, base, target, generation); });
      },
      "path", "base", "target", "generation");

  // The file names come as FilePathArgument, so a name that is not valid UTF-8 can still be asked
  // for by its bytes.
  registry.add(
      "query_commit_file_patch",
      [](Path path, std::string commit, Text parent, FilePathArgument file_path,
         std::optional<FilePathArgument> old_path, PatchWhitespace whitespace,
         std::optional<std::uint32_t> context_lines, std::uint64_t generation) -> Answer {
        return run_blocking([&] {
          // The braces fill the request by position: name, old name, whitespace, context lines,
          // generation. The order must follow the fields of that type. Both names are moved out of
          // the handler's parameters, so this lambda can run only once for each call; a second run
          // would ask for names already emptied.
          return patch::query_commit_file_patch(
              path, commit, parent,
              {std::move(file_path.bytes), optional_path_bytes(std::move(old_path)), whitespace,
               context_lines, generation});
        });
      },
      "path", "commit", "parent", "filePath", "oldPath", "whitespace", "contextLines",
      "generation");

  // Builds the same request as query_commit_file_patch, but between two named revisions instead of
  // a commit and its optional parent. Base comes before target, and both are strings, so swapping
  // them would compile.
  registry.add(
      "query_compare_file_patch",
      [](Path path, std::string base, std::string target, FilePathArgument file_path,
         std::optional<FilePathArgument> old_path, PatchWhitespace whitespace,
         std::optional<std::uint32_t> context_lines, std::uint64_t generation) -> Answer {
        return run_blocking([&] {
          return patch::query_compare_file_patch(
              path, base, target,
              {std::move(file_path.bytes), optional_path_bytes(std::move(old_path)), whitespace,
               context_lines, generation});
        });
      },
      "path", "base", "target", "filePath", "oldPath", "whitespace", "contextLines", "generation");

  // The file path is plain text here, not a FilePathArgument as in the patch commands, so callers
  // send a JSON string. Both ends of the line range are required.
  registry.add(
      "query_line_blame",
      [](Path path, std::string revision, std::string file_path, std::uint64_t start_line,
         std::uint64_t end_line, std::uint64_t generation) -> Answer {
        return run_blocking([&] {
          return patch::query_line_blame(path, revision, file_path, start_line, end_line,
                                         generation);
        });
      },
      "path", "revision", "filePath", "startLine", "endLine", "generation");

  registry.add(
      "load_worktree_image_preview",
      [](Path path, std::string file_path) -> Answer {
        return run_blocking([&] { return opener::load_worktree_image_preview(path, file_path); });
      },
      "path", "filePath");

  // The line number and the IDE path are each optional and independent of each other; the opener
  // gets them as they came and decides what an absent one means.
  registry.add(
      "open_worktree_file",
      [](Path path, std::string file_path, std::optional<std::uint32_t> line_number,
         Text ide_path) -> Answer {
        return command_result(opener::open_worktree_file(path, file_path, line_number, ide_path));
      },
      "path", "filePath", "lineNumber", "idePath");

  registry.add(
      "reveal_worktree_file",
      [](Path path, std::string file_path) -> Answer {
        return command_result(opener::reveal_worktree_file(path, file_path));
      },
      "path", "filePath");

  // Here and in reveal_local_file, path is the file itself. In the commands above it is the
  // repository, with the file named apart from it.
  registry.add(
      "open_local_file",
      [](std::string path) -> Answer { return command_result(opener::open_local_file(path)); },
      "path");

  registry.add(
      "reveal_local_file",
      [](std::string path) -> Answer { return command_result(opener::reveal_local_file(path)); },
      "path");
}

}  // namespace quorvanta::commands
