// The stash commands of the sidebar and the review pane: list, create, apply,
// pop, drop and rename stashes, and show a stash like a commit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/areas.hpp"
#include "commands/file_path_argument.hpp"
#include "commands/frame.hpp"
#include "commands/patch_whitespace_argument.hpp"
#include "commands/registry.hpp"
#include "stash_actions/application.hpp"
#include "stash_actions/creation.hpp"
#include "stash_actions/details.hpp"
#include "stash_actions/stash_list.hpp"

namespace quorvanta::commands {

// Registers the stash commands as thin adapters: decoded JSON arguments go into a lambda,
// run_blocking runs it, and the stash_actions result becomes the Answer. The lambdas capture the
// handler's parameters by reference, so they must not outlive the handler call. Commands on an
// existing stash carry both a reference and an expected commit, and the two read commands also
// carry a generation number.
void register_stash_commands(CommandRegistry& registry) {
  using Text = std::string;
  using commit_details::patch::PatchWhitespace;

  registry.add(
      "list_stashes",
      [](Text path) -> Answer {
        return run_blocking([&] { return stash_actions::list_stashes(path); });
      },
      "path");

  registry.add(
      "create_stash",
      [](Text path, Text message) -> Answer {
        return run_blocking([&] { return stash_actions::create_stash(path, message); });
      },
      "path", "message");
  // The three create commands take the same arguments and differ just in the function they call,
  // so what gets stashed is chosen by the command name and not by a flag.
  registry.add(
      "create_staged_stash",
      [](Text path, Text message) -> Answer {
        return run_blocking([&] { return stash_actions::create_staged_stash(path, message); });
      },
      "path", "message");
  registry.add(
      "create_unstaged_stash",
      [](Text path, Text message) -> Answer {
        return run_blocking([&] { return stash_actions::create_unstaged_stash(path, message); });
      },
      "path", "message");

  // A reference such as stash@{1} is a position in a list: pushing or dropping a stash makes it
  // point at another entry. The commit the caller saw is therefore sent along to say which entry
  // was meant.
  registry.add(
      "apply_stash",
      [](Text path, Text reference, Text expected_commit) -> Answer {
        return run_blocking(
            [&] { return stash_actions::apply_stash(path, reference, expected_commit); });
      },
      "path", "reference", "expectedCommit");
  registry.add(
      "pop_stash",
      [](Text path, Text reference, Text expected_commit) -> Answer {
        return run_blocking(
            [&] { return stash_actions::pop_stash(path, reference, expected_commit); });
      },
      "path", "reference", "expectedCommit");
  registry.add(
      "delete_stash",
      [](Text path, Text reference, Text expected_commit) -> Answer {
        return run_blocking(
            [&] { return stash_actions::delete_stash(path, reference, expected_commit); });
      },
      "path", "reference", "expectedCommit");
  // The new message comes last, after the three strings that identify the stash. All four
  // parameters are strings, so a swapped name or argument would still compile.
  registry.add(
      "rename_stash",
      [](Text path, Text reference, Text expected_commit, Text message) -> Answer {
        return run_blocking(
            [&] { return stash_actions::rename_stash(path, reference, expected_commit, message); });
      },
      "path", "reference", "expectedCommit", "message");

  registry.add(
      "query_stash_details",
      [](Text path, Text reference, Text expected_commit, std::uint64_t generation) -> Answer {
        return run_blocking([&] {
          return stash_actions::query_stash_details(path, reference, expected_commit, generation);
        });
      },
      "path", "reference", "expectedCommit", "generation");
  // oldPath and contextLines may be absent and stay empty optionals on the way to the query. The
  // names after the handler must keep the parameter order, here eight of each.
  registry.add(
      "query_stash_file_patch",
      [](Text path, Text reference, Text expected_commit, FilePathArgument file_path,
         std::optional<FilePathArgument> old_path, PatchWhitespace whitespace,
         std::optional<std::uint32_t> context_lines, std::uint64_t generation) -> Answer {
        return run_blocking([&] {
          // The braced group fills the request by position, so its order matters. The two path
          // arguments are moved out of the handler's parameters, which means this lambda can be
          // run just once with meaningful values.
          return stash_actions::query_stash_file_patch(
              path, reference, expected_commit,
              {std::move(file_path.bytes), optional_path_bytes(std::move(old_path)), whitespace,
               context_lines, generation});
        });
      },
      "path", "reference", "expectedCommit", "filePath", "oldPath", "whitespace", "contextLines",
      "generation");
}

}  // namespace quorvanta::commands
