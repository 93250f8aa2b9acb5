/*
 * Lists the paths that differ between two revisions and asks Git for the `filter` attribute of
 * each, answering with the first whose value is among the drivers that have a writing filter.
 * Without such drivers neither the diff nor the attribute query runs. A changed attributes file
 * ends the search before the second run.
 */
#include "working_tree/filtered_changes.hpp"

#include <vector>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"

namespace quorvanta::working_tree {
namespace {

using repository::RepositoryError;

bool names_attributes(std::string_view path) {
  const auto slash = path.rfind('/');
  return (slash == std::string_view::npos ? path : path.substr(slash + 1)) == ".gitattributes";
}

}  // namespace

std::expected<std::optional<std::string>, RepositoryError> filtered_path_between(
    const std::filesystem::path& repository, std::string_view from, std::string_view to) {
  const auto drivers = git_command::automatic_run_settings(repository).writing_filters;
  if (drivers.empty()) return std::nullopt;
  // Both stand before the `--` in the diff's arguments, where a leading dash would be read as an
  // option.
  if (from.starts_with('-') || to.starts_with('-')) {
    return std::unexpected(RepositoryError::refused("a revision may not begin with \"-\""));
  }
  // With rename detection off, a moved file is listed as a deletion and an addition, so both names
  // are asked about.
  auto changed = git_command::run_stdout_bytes(
      repository, {"diff", "--name-only", "-z", "--no-renames", std::string(from), std::string(to), "--"});
  if (!changed) return std::unexpected(std::move(changed.error()));
  const auto paths = support::nul_separated(*changed);
  std::string input;
  for (const auto& path : paths) {
    if (names_attributes(path)) return path;
    input += path;
    input.push_back('\0');
  }
  if (paths.empty()) return std::nullopt;
  auto listing = git_command::output_with_stdin(repository, {"check-attr", "-z", "--stdin", "filter"}, input);
  if (!listing) return std::unexpected(std::move(listing.error()));
  if (!listing->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(listing->stdout_bytes, listing->stderr_bytes)));
  }
  // "<path> NUL filter NUL <value> NUL" per path, in the order asked.
  const auto fields = support::nul_separated(listing->stdout_bytes);
  // Fields come in threes and the value is the third; an incomplete group at the end is ignored.
  for (std::size_t at = 0; at + 2 < fields.size(); at += 3) {
    if (drivers.contains(fields[at + 2])) return fields[at];
  }
  return std::nullopt;
}

}  // namespace quorvanta::working_tree
