/*
 * Runs Git for operation recovery and turns its output into text, path lists and booleans.
 * run_git, read_git and conflicted_paths share the editor settings of recovery_environment;
 * git_config_bool passes no extra variables. A failed run is returned as the error, except that
 * git_config_bool takes a non-zero exit as false.
 */
#include "operation_recovery/recovery_git.hpp"

#include "history_actions/interactive_rebase.hpp"
#include "support/utf8.hpp"

namespace quorvanta::operation_recovery {

git_command::EnvironmentPairs recovery_environment(const std::filesystem::path& repository) {
  // Asked anew for each run, so the editor follows the rebase as its pending messages are used up.
  auto editor = history_actions::interactive_rebase_message_editor(repository);
  return {{"GIT_EDITOR", editor ? std::move(*editor) : std::string("true")},
          {"GIT_SEQUENCE_EDITOR", "true"}};
}

std::expected<std::string, RepositoryError> run_git(const std::filesystem::path& repository,
                                                    const std::vector<std::string>& arguments) {
  return git_command::run_with_env(repository, arguments, recovery_environment(repository));
}

std::expected<std::string, RepositoryError> read_git(const std::filesystem::path& repository,
                                                     const std::vector<std::string>& arguments) {
  auto output =
      git_command::checked_output_with_env(repository, arguments, recovery_environment(repository));
  if (!output) return std::unexpected(std::move(output.error()));
  return git_command::normalize_interactive_output(output->stdout_bytes);
}

std::expected<std::vector<std::string>, RepositoryError> conflicted_paths(
    const std::filesystem::path& repository) {
  // With -z each path ends in a NUL and unusual names are left unquoted, so "a\0b\0" gives a and
  // b.
  auto output = git_command::checked_output_with_env(
      repository, {"diff", "--name-only", "--diff-filter=U", "-z"},
      recovery_environment(repository));
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<std::string> paths;
  std::string_view rest = output->stdout_bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    if (const auto path = rest.substr(0, end); !path.empty()) paths.emplace_back(path);
    // Must leave before the step below: npos + 1 wraps to 0, which would remove nothing and loop
    // for ever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return paths;
}

std::expected<bool, RepositoryError> git_config_bool(const std::filesystem::path& repository,
                                                     const std::string& key) {
  const auto output = git_command::output_with_env(repository, {"config", "--bool", key}, {});
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) return false;
  // With --bool Git prints "true" for yes, on and 1 as well, so one comparison is enough once the
  // line end is trimmed.
  return support::utf8::trim(support::utf8::decode_lossy(output->stdout_bytes)) == "true";
}

}  // namespace quorvanta::operation_recovery
