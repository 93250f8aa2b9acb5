// The shared Git questions of merge planning and execution. Everything read
// here is data (ids, subjects, paths), so it comes from Git's standard output
// only; the combined text is kept for failures and the operation log.

#include "merge_actions/queries.hpp"

#include <optional>

#include <fmt/format.h>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::merge_actions {
namespace {

constexpr char kUnitSeparator = '\x1f';

std::string trimmed(std::string_view text) { return std::string(support::utf8::trim(text)); }

// The text up to the first line feed, without a carriage return before it.
std::string_view first_line(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

RepositoryError failed_with_output(const git_command::ProcessOutput& output) {
  return RepositoryError::git_failed(
      git_command::combined_output_bytes(output.stdout_bytes, output.stderr_bytes));
}

// Exit code 0 or 1 as Git's yes or no; anything else fails with its output.
Result<bool> exited_zero_or_one(const git_command::ProcessOutput& output) {
  if (output.status.code == 0) return true;
  if (output.status.code == 1) return false;
  return std::unexpected(failed_with_output(output));
}

// A merge-tree run in the console: it answered when it exited 0 (clean) or
// 1 (conflicts, listed in its output), both outcomes it exists to tell.
void record_tree_merge(const std::filesystem::path& repository,
                       const std::vector<std::string>& arguments,
                       const std::expected<git_command::ProcessOutput, RepositoryError>& output) {
  if (!output) {
    git_command::record_output_result(repository, arguments, output);
    return;
  }
  const bool answered = output->status.code == 0 || output->status.code == 1;
  git_command::record_operation_outcome(
      repository, arguments, answered,
      git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes));
}

bool offers_tree_merges(const tool_compatibility::Version& version) {
  return version.major > 2 || (version.major == 2 && version.minor >= 38);
}

}  // namespace

Result<std::string> head_commit(const std::filesystem::path& repository) {
  return reference_target(repository, "HEAD");
}

Result<std::string> reference_target(const std::filesystem::path& repository,
                                     std::string_view reference) {
  auto output =
      git_command::run_stdout(repository, {"rev-parse", "--verify", std::string(reference)});
  if (!output) return std::unexpected(std::move(output.error()));
  return trimmed(*output);
}

Result<std::string> merge_base(const std::filesystem::path& repository, std::string_view left,
                               std::string_view right) {
  auto output = git_command::output_with_env(
      repository, {"merge-base", std::string(left), std::string(right)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->status.success()) return trimmed(support::utf8::decode_lossy(output->stdout_bytes));
  auto failure = failed_with_output(*output);
  // Git says nothing at all when the two commits have no common ancestor.
  if (output->status.code == 1 && failure.detail().empty()) {
    return std::unexpected(RepositoryError::refused("the selected commits share no history"));
  }
  return std::unexpected(std::move(failure));
}

Result<std::string> commit_subject(const std::filesystem::path& repository,
                                   std::string_view commit) {
  auto output = git_command::run_stdout(
      repository, {"show", "--no-patch", "--no-show-signature", "--format=%s", std::string(commit)});
  if (!output) return std::unexpected(std::move(output.error()));
  return std::string(first_line(*output));
}

Result<void> require_tree_merges() {
  auto version = tool_compatibility::require_git_version();
  if (!version) return std::unexpected(RepositoryError::git_unavailable(version.error()));
  if (offers_tree_merges(*version)) return {};
  return std::unexpected(RepositoryError::refused(fmt::format(
      "previewing this merge needs Git 2.38 or newer (merge-tree --write-tree); found Git {}.{}.{}",
      version->major, version->minor, version->patch)));
}

Result<bool> merge_would_conflict(const std::filesystem::path& repository,
                                  std::string_view target) {
  // Only a preview: the program's own run, which starts none of the
  // repository's merge drivers; the user's merge itself runs them as Git
  // does. Where the program's own runs are paused for the repository, the
  // preview stays the user's, as the rest of the plan is.
  const auto settings = git_command::automatic_run_settings(repository);
  std::optional<git_command::ActingFor> preview;
  if (!settings.declined && settings.refusing(false).empty()) preview.emplace(git_command::RunOrigin::View);
  const std::vector<std::string> arguments = {"merge-tree", "--write-tree", "HEAD",
                                              std::string(target)};
  const auto output = git_command::output_with_env(repository, arguments, {});
  record_tree_merge(repository, arguments, output);
  if (!output) return std::unexpected(output.error());
  auto clean = exited_zero_or_one(*output);
  if (!clean) return std::unexpected(std::move(clean.error()));
  return !*clean;
}

Result<std::string> merge_tree(const std::filesystem::path& repository,
                               std::string_view receiving, std::string_view incoming) {
  const std::vector<std::string> arguments = {"merge-tree", "--write-tree",
                                              std::string(receiving), std::string(incoming)};
  const auto output = git_command::output_with_env(repository, arguments, {});
  record_tree_merge(repository, arguments, output);
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) return std::unexpected(failed_with_output(*output));
  const auto tree = trimmed(first_line(support::utf8::decode_lossy(output->stdout_bytes)));
  if (tree.empty()) {
    return std::unexpected(RepositoryError::git_failed("Git did not return a merge tree"));
  }
  return tree;
}

Result<std::vector<MergeCommitPreview>> merge_commits(const std::filesystem::path& repository,
                                                      std::string_view head,
                                                      std::string_view target) {
  if (head == target) return std::vector<MergeCommitPreview>{};
  auto output = git_command::run_stdout(
      repository,
      {"log", "--no-show-signature", "--reverse", "--format=%H%x1f%s", fmt::format("{}..{}", head, target)});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_merge_commits(*output);
}

Result<std::vector<MergeCommitPreview>> parse_merge_commits(std::string_view output) {
  std::vector<MergeCommitPreview> commits;
  while (!output.empty()) {
    const auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const auto separator = line.find(kUnitSeparator);
    if (separator == std::string_view::npos) {
      return std::unexpected(
          RepositoryError::git_failed("unexpected Git merge commit preview output"));
    }
    commits.push_back({std::string(line.substr(0, separator)),
                       std::string(line.substr(separator + 1))});
  }
  return commits;
}

Result<std::vector<std::string>> working_tree_paths(const std::filesystem::path& repository) {
  auto output = git_command::checked_output_with_env(
      repository, {"status", "--porcelain", "-z", "--untracked-files=all"}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_status_paths(output->stdout_bytes);
}

std::vector<std::string> parse_status_paths(std::string_view output) {
  std::vector<std::string> paths;
  bool skip_original = false;
  while (!output.empty()) {
    const auto end = output.find('\0');
    const std::string_view field = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    // A rename or copy is followed by the path it came from, in a field of its own.
    if (skip_original) {
      skip_original = false;
      continue;
    }
    if (field.size() < 3) continue;
    const bool moved = field[0] == 'R' || field[0] == 'C' || field[1] == 'R' || field[1] == 'C';
    skip_original = moved;
    paths.push_back(support::utf8::decode_lossy(field.substr(3)));
  }
  return paths;
}

}  // namespace quorvanta::merge_actions
