#include "stash_actions/rename_keeper.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "stash_actions/git_reads.hpp"

namespace quorvanta::stash_actions {
namespace {

using repository::RepositoryError;

// Work of the program's own: the repository's hooks and configured programs
// stay off, for the writes too.
std::expected<std::string, RepositoryError> run_own_git(const std::filesystem::path& repository,
                                                        const std::vector<std::string>& arguments) {
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  const std::string_view name = arguments.empty() ? std::string_view{} : arguments.front();
  if (auto applied = git_command::apply_automatic_settings(*git, repository, name); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  git->arg("-C").arg(repository.native());
  for (const auto& argument : arguments) git->arg(argument);
  auto output = support::run_process(*git);
  if (!output) return std::unexpected(RepositoryError::git_failed(output.error()));
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return std::move(output->stdout_bytes);
}

std::string first_line(std::string_view text) {
  return std::string(text.substr(0, text.find('\n')));
}

}  // namespace

std::expected<void, RepositoryError> restore_stopped_rename(
    const std::filesystem::path& repository) {
  const std::string keeper(kRenameKeeper);
  auto kept = run_own_git(repository, {"for-each-ref", "--format=%(objectname)", keeper});
  if (!kept) return std::unexpected(std::move(kept.error()));
  const auto commit = first_line(*kept);
  if (commit.empty()) return {};

  auto listed = run_own_git(repository, {"stash", "list", "--format=%H"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  const auto lines = detail::split_lines(*listed);
  const bool in_list = std::ranges::find(lines, std::string_view(commit)) != lines.end();
  if (!in_list) {
    // The rename's message is the last entry of the keeping reference's log.
    auto message = run_own_git(repository, {"log", "-g", "-1", "--no-show-signature", "--format=%gs", keeper});
    if (!message || first_line(*message).empty()) {
      message = run_own_git(repository, {"log", "-1", "--no-show-signature", "--format=%s", commit});
    }
    if (!message) return std::unexpected(std::move(message.error()));
    if (auto stored = run_own_git(repository, {"stash", "store", "-m", first_line(*message), commit});
        !stored) {
      return std::unexpected(std::move(stored.error()));
    }
  }
  // Deleted only while it still names the commit it kept.
  if (auto deleted = run_own_git(repository, {"update-ref", "-d", keeper, commit}); !deleted) {
    return std::unexpected(std::move(deleted.error()));
  }
  app_diagnostics::log("stash_rename_restored",
                       in_list ? "outcome=already_listed" : "outcome=stored_again");
  return {};
}

}  // namespace quorvanta::stash_actions
