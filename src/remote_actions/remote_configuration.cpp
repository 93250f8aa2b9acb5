// Adding, changing and removing remotes. Every check runs before the first
// Git command that changes anything, so a refused request changes nothing.

#include "remote_actions/remote_configuration.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "git_command/git_command.hpp"
#include "references/remote_tags.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::remote_actions {
namespace {

// Compares exact names against the remotes read when the repository was opened, without running
// Git. Callers pass a normalized name.
bool is_configured(const RepositorySummary& summary, std::string_view name) {
  return std::ranges::any_of(summary.remotes,
                             [&](const repository::RemoteSummary& remote) { return remote.name == name; });
}

RepositoryError already_exists(std::string_view name) {
  return refusal(fmt::format("remote `{}` already exists", name));
}

RepositoryError not_configured(std::string_view name) {
  return refusal(fmt::format("remote `{}` is not configured", name));
}

// Removes every push URL of the remote from the repository's configuration.
// The values are not passed to Git as patterns, so a URL holding "?" or "+"
// is removed like any other.
Result<std::string> remove_push_urls(const std::filesystem::path& repository,
                                     std::string_view name) {
  // `--local` limits the removal to this repository's own configuration, and `--unset-all` is
  // needed because a remote may have several push URLs, which a plain `--unset` refuses.
  const std::vector<std::string> arguments = {"config", "--local", "--unset-all",
                                              fmt::format("remote.{}.pushurl", name)};
  // The run's status is read here because one nonzero code, 5, counts as success.
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  // Status 5: the key is not set, and there is nothing to remove.
  if (output->status.code == 5) return std::string();
  // Recorded before the status is judged, so a failed run is recorded too. The run with nothing to
  // remove has already returned and is not.
  git_command::record_operation(repository, arguments, *output);
  auto text = git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes);
  if (!output->status.success()) return std::unexpected(git_failure(std::move(text)));
  return text;
}

}  // namespace

// The summary is a snapshot: the callers' later checks for existing names read its remote list, so
// it must be taken before they change anything.
Result<RepositorySummary> remote_config_repository(const std::filesystem::path& path) {
  auto summary = repository::open_repository(path);
  if (!summary) return summary;
  if (summary->is_bare) {
    return std::unexpected(refusal("bare repositories do not support remote management"));
  }
  return summary;
}

// Works on a remote that already exists, so callers add or rename it first. With fetch URL `A`, a
// push URL `B` is stored, while `A` or none leads to the removal of the stored push URLs, after
// which Git pushes to the fetch URL.
Result<std::string> set_remote_push_url(const std::filesystem::path& repository,
                                        std::string_view name,
                                        const std::optional<std::string>& push_url,
                                        std::string_view fetch_url) {
  // Both URLs arrive normalized from the callers here, so a difference in surrounding white space
  // alone does not create a separate push URL.
  if (push_url && *push_url != fetch_url) {
    return git_command::run_operation(
        repository, {"remote", "set-url", "--push", "--", std::string(name), *push_url});
  }
  return remove_push_urls(repository, name);
}

// Checks the name, both URLs and then whether the name is taken; only after that does Git add the
// remote and set its push URL. The second step needs the remote made by the first.
Result<RemoteActionResult> add_remote(const std::filesystem::path& path, std::string_view name,
                                      std::string_view fetch_url,
                                      const std::optional<std::string>& push_url) {
  auto summary = remote_config_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto checked_name = normalize_remote_name(repository, name);
  if (!checked_name) return std::unexpected(std::move(checked_name.error()));
  auto checked_fetch = normalize_remote_url(fetch_url, "fetch URL");
  if (!checked_fetch) return std::unexpected(std::move(checked_fetch.error()));
  auto checked_push = normalize_optional_remote_url(push_url, "push URL");
  if (!checked_push) return std::unexpected(std::move(checked_push.error()));
  // Looks up the normalized name, so " origin " is refused when `origin` exists.
  if (is_configured(*summary, *checked_name)) {
    return std::unexpected(already_exists(*checked_name));
  }

  // The `--` ends Git's options, so the name and URL after it are read as plain arguments.
  auto added = git_command::run_operation(
      repository, {"remote", "add", "--", *checked_name, *checked_fetch});
  if (!added) return std::unexpected(std::move(added.error()));
  // Without a separate push URL this goes to the removal, which answers an empty string when no
  // push URL is set, so the output is then that of `remote add` alone.
  auto pushed = set_remote_push_url(repository, *checked_name, *checked_push, *checked_fetch);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return remote_action_result(repository, *added + *pushed);
}

// Changes the name, fetch URL and push URL in one request. `current_name` must be configured, and
// `name` must be free unless it is the same remote. The Git runs follow in a fixed order, and the
// first that fails ends the action with its error.
Result<RemoteActionResult> update_remote(const std::filesystem::path& path,
                                         std::string_view current_name, std::string_view name,
                                         std::string_view fetch_url,
                                         const std::optional<std::string>& push_url) {
  auto summary = remote_config_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto current = normalize_remote_name(repository, current_name);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!is_configured(*summary, *current)) return std::unexpected(not_configured(*current));
  auto checked_name = normalize_remote_name(repository, name);
  if (!checked_name) return std::unexpected(std::move(checked_name.error()));
  auto checked_fetch = normalize_remote_url(fetch_url, "fetch URL");
  if (!checked_fetch) return std::unexpected(std::move(checked_fetch.error()));
  auto checked_push = normalize_optional_remote_url(push_url, "push URL");
  if (!checked_push) return std::unexpected(std::move(checked_push.error()));
  // Compares normalized names, so `origin` to " origin " is no rename. Without this test, an
  // update that keeps the name would find the remote itself and be refused as already existing.
  const bool renaming = *checked_name != *current;
  if (renaming && is_configured(*summary, *checked_name)) {
    return std::unexpected(already_exists(*checked_name));
  }

  std::string output;
  // The rename must come first, because the commands below address the remote by its new name.
  // Going from `origin` to `upstream`, `set-url` on `upstream` would find no such remote before
  // it.
  if (renaming) {
    auto renamed = git_command::run_operation(
        repository, {"remote", "rename", "--", *current, *checked_name});
    if (!renamed) return std::unexpected(std::move(renamed.error()));
    output += *renamed;
  }
  // Runs even when the fetch URL is unchanged; writing the same value again does no harm.
  auto set = git_command::run_operation(
      repository, {"remote", "set-url", "--", *checked_name, *checked_fetch});
  if (!set) return std::unexpected(std::move(set.error()));
  output += *set;
  // A request without a push URL clears the stored ones, so a caller that wants to keep a separate
  // push URL must send it again.
  auto pushed = set_remote_push_url(repository, *checked_name, *checked_push, *checked_fetch);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  output += *pushed;
  return remote_action_result(repository, std::move(output));
}

// The name must be configured when the repository is opened. Git's `remote remove` also deletes
// the remote's tracking references and its configuration, so the summary in the answer is read
// afterwards.
Result<RemoteActionResult> remove_remote(const std::filesystem::path& path,
                                         std::string_view name) {
  auto summary = remote_config_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto checked_name = normalize_remote_name(repository, name);
  if (!checked_name) return std::unexpected(std::move(checked_name.error()));
  if (!is_configured(*summary, *checked_name)) {
    return std::unexpected(not_configured(*checked_name));
  }
  auto removed = git_command::run_operation(repository, {"remote", "remove", "--", *checked_name});
  if (!removed) return std::unexpected(std::move(removed.error()));
  // Done only once Git has removed the remote; a failed removal returns above and leaves the cache
  // as it is.
  references::invalidate_remote_tag_cache(repository);
  return remote_action_result(repository, std::move(*removed));
}

}  // namespace quorvanta::remote_actions
