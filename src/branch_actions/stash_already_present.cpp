#include "branch_actions/stash_already_present.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"
#include "support/utf8.hpp"

namespace quorvanta::branch_actions {
namespace {

// Above this many paths the check is not made: the stash stays listed.
constexpr std::size_t kMostCheckedPaths = 1000;

// The paths that differ between two trees, or all paths of `to` without `from`.
Result<std::vector<std::string>> paths_between(const std::filesystem::path& repository,
                                               const std::optional<std::string>& from,
                                               const std::string& to) {
  // Names as Git holds them, bytes and all: they go back to Git below.
  auto output = git_command::run_stdout_bytes(
      repository, from ? std::vector<std::string>{"diff-tree", "-r", "-z", "--name-only",
                                                  "--no-renames", *from, to, "--"}
                       : std::vector<std::string>{"ls-tree", "-r", "-z", "--name-only", to});
  if (!output) return std::unexpected(std::move(output.error()));
  return support::nul_separated(*output);
}

// Whether the index (`cached`) or the working tree holds `tree`'s content
// at every one of `paths`. A file Git does not track reads as missing.
Result<bool> holds(const std::filesystem::path& repository, const std::string& tree,
                   const std::vector<std::string>& paths, bool cached) {
  std::vector<std::string> arguments = {"--literal-pathspecs", "diff", "--quiet", "--no-textconv"};
  if (cached) arguments.emplace_back("--cached");
  arguments.push_back(tree);
  arguments.emplace_back("--");
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->status.code == 0 || output->status.code == 1) return output->status.code == 0;
  return std::unexpected(
      RepositoryError::git_failed(std::string(support::utf8::trim(output->stderr_bytes))));
}

}  // namespace

Result<bool> stash_changes_present(const std::filesystem::path& repository,
                                   const std::string& stash) {
  const std::string base = stash + "^1";
  const std::string index = stash + "^2";
  auto untracked = optional_ref_target(repository, stash + "^3");
  if (!untracked) return std::unexpected(std::move(untracked.error()));

  struct Part {
    std::optional<std::string> from;
    std::string to;
    bool cached;
  };
  // The staged part against the index; the files, tracked and untracked
  // (a commit of those files alone), against the working tree.
  std::vector<Part> parts = {{base, index, true}, {base, stash, false}};
  if (*untracked) parts.push_back({std::nullopt, **untracked, false});
  std::size_t checked = 0;
  for (const auto& part : parts) {
    auto paths = paths_between(repository, part.from, part.to);
    if (!paths) return std::unexpected(std::move(paths.error()));
    if (paths->empty()) continue;
    checked += paths->size();
    if (checked > kMostCheckedPaths) return false;
    auto held = holds(repository, part.to, *paths, part.cached);
    if (!held || !*held) return held;
  }
  return true;
}

}  // namespace quorvanta::branch_actions
