/*
 * Lists the files that differ between two commits, loads the target commit's tree into a throwaway
 * index and asks Git for each listed path's `filter` attribute there. The first path in Git's
 * order whose attribute names a driver is the answer. GIT_INDEX_FILE points both index commands at
 * the scratch file, so the repository's own index is neither read nor changed.
 */
#include "remote_actions/filtered_changes.hpp"

#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"
#include "support/temporary_directory.hpp"

namespace quorvanta::remote_actions {
namespace {

// The files that arrive or change on the way; a deleted file needs no filter.
Result<std::vector<std::string>> arriving_files(const std::filesystem::path& repository,
                                                const std::string& from, const std::string& to) {
  // `--no-renames` makes a renamed file show up as one deletion and one addition, so its new path
  // is listed. `-z` keeps unusual file names unquoted.
  auto listing = git_command::run_stdout_bytes(
      repository, {"diff", "--name-only", "-z", "--no-renames", "--diff-filter=d", from, to, "--"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  return support::nul_separated(*listing);
}

bool names_a_driver(std::string_view value) {
  // `check-attr` prints these words for an attribute that is missing, negated or given without a
  // value; `filter=lfs` prints `lfs`, which passes.
  return value != "unspecified" && value != "unset" && value != "set";
}

}  // namespace

Result<std::optional<FilteredFile>> first_filtered_change(const std::filesystem::path& repository,
                                                          const std::string& from,
                                                          const std::string& to) {
  auto files = arriving_files(repository, from, to);
  if (!files) return std::unexpected(std::move(files.error()));
  if (files->empty()) return std::nullopt;

  // The attributes as `to` gives them: its tree read into an index of our
  // own, outside the repository, which `check-attr --cached` then consults.
  auto scratch = support::TemporaryDirectory::create("quorvanta-attributes-");
  if (!scratch) return std::unexpected(git_failure(scratch.error()));
  const git_command::EnvironmentPairs index = {
      {"GIT_INDEX_FILE", (scratch->path() / "index").string()}};
  if (auto read = git_command::run_with_env(repository, {"read-tree", to}, index); !read) {
    return std::unexpected(std::move(read.error()));
  }
  std::string input;
  for (const auto& file : *files) input.append(file).push_back('\0');
  auto checked = git_command::output_with_stdin(
      repository, {"check-attr", "--cached", "-z", "--stdin", "filter"}, input, index);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (!checked->status.success()) {
    return std::unexpected(git_failure(git_command::combined_output_bytes(checked->stdout_bytes,
                                                                          checked->stderr_bytes)));
  }
  // "<path>\0filter\0<value>\0" for every file.
  const auto items = support::nul_separated(checked->stdout_bytes);
  // Two files give six items, read at 0 and 3; the bound skips an incomplete last record.
  for (std::size_t at = 0; at + 2 < items.size(); at += 3) {
    if (names_a_driver(items[at + 2])) return FilteredFile{items[at], items[at + 2]};
  }
  return std::nullopt;
}

}  // namespace quorvanta::remote_actions
