/*
 * Runs one Git command on a list of paths, given as literal pathspecs after "--" or, for a long
 * list, on standard input. The same size test is made when the arguments are built and when the
 * input is filled, so both steps must see the same paths. Once the process has run, its duration
 * and outcome are logged before a failure is returned.
 */
#include "working_tree/path_command.hpp"

#include <chrono>

#include "git_command/git_command.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/process.hpp"
#include "undo_actions/git_paths.hpp"

namespace quorvanta::working_tree::git {
namespace {

using repository::RepositoryError;

// sizeof counts the ten characters of the prefix and its closing NUL, which stands for the
// separator after each path. "a.txt" therefore counts 5 + 11 = 16 bytes.
std::size_t pathspec_bytes(const std::vector<std::string>& paths) {
  std::size_t total = 0;
  for (const auto& path : paths) total += path.size() + sizeof(":(literal)");
  return total;
}

bool use_standard_input(const std::vector<std::string>& paths) {
  return pathspec_bytes(paths) > kCommandLinePathspecBytes;
}

}  // namespace

std::string literal_pathspec(std::string_view path) {
  return undo_actions::detail::literal_pathspec(path);
}

std::vector<std::string> path_command_arguments(const std::vector<std::string>& args,
                                                const std::vector<std::string>& paths) {
  std::vector<std::string> arguments = args;
  if (use_standard_input(paths)) {
    // With --pathspec-file-nul Git reads the names without unquoting them, so quotes and line
    // feeds in a file name arrive unchanged. Git does not accept this option together with paths
    // on the command line.
    arguments.emplace_back("--pathspec-from-file=-");
    arguments.emplace_back("--pathspec-file-nul");
    return arguments;
  }
  arguments.reserve(args.size() + 1 + paths.size());
  arguments.emplace_back("--");
  for (const auto& path : paths) arguments.push_back(literal_pathspec(path));
  return arguments;
}

std::expected<void, RepositoryError> run_path_command(const std::filesystem::path& repository,
                                                      const std::vector<std::string>& args,
                                                      const std::vector<std::string>& paths) {
  const auto arguments = path_command_arguments(args, paths);
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  const auto started = std::chrono::steady_clock::now();
  if (auto added = git_command::add_repository_arguments(*git, repository, arguments); !added) {
    return std::unexpected(std::move(added.error()));
  }

  support::RunOptions options;
  if (use_standard_input(paths)) {
    git->stdin_mode = support::StdinMode::Piped;
    options.input.reserve(pathspec_bytes(paths));
    for (const auto& path : paths) options.input.append(literal_pathspec(path)).push_back('\0');
  }
  auto output = support::run_process(*git, options);
  // An error here means that the process gave no result, so nothing is logged. A run that ended
  // with a failing status is logged first and then returned with Git's own text.
  if (!output) return std::unexpected(RepositoryError::git_unavailable(output.error()));
  git_command::log_duration(repository, arguments, std::chrono::steady_clock::now() - started,
                            output->status);
  auto text = git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes);
  const bool succeeded = output->status.success();
  git_operation_log::record_with_metadata(repository, arguments, succeeded, text, false);
  if (!succeeded) return std::unexpected(RepositoryError::git_failed(std::move(text)));
  return {};
}

}  // namespace quorvanta::working_tree::git
