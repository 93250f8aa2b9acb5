/*
 * Reads commit lists from Git and turns them into records for the history rewrites. The two log
 * walks share one output format and one parser, so the format string and the field splitting in
 * `parse_walked_commits` must change together. The first-parent walks give newest first and the
 * range walk oldest first, and the converters at the end keep the order they receive. A revision
 * that would stand at the start of an argument is checked for looking like an option before Git
 * runs.
 */
#include "history_actions/commit_walk.hpp"

#include <utility>

#include "git_command/git_command.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kWalkFormat = "--format=%H%x1f%P%x1f%s";
// A user's log.showSignature would put signature checks into the listing.
constexpr std::string_view kNoSignatures = "--no-show-signature";
constexpr std::string_view kUnexpectedListing = "unexpected Git commit listing output";

// Empty words are skipped, so the empty parent field of a root commit gives an empty list.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find(' ', start);
    const auto word = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!word.empty()) words.emplace_back(word);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return words;
}

}  // namespace

Result<std::vector<std::string>> first_parent_line(const std::filesystem::path& repository,
                                                   std::string_view head) {
  if (auto checked = refuse_option_like({head}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The trailing `--` makes Git read the head as a revision and not as a path.
  auto output =
      git_command::run_stdout(repository, {"rev-list", "--first-parent", std::string(head), "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<std::string> ids;
  for (const auto line : listing_lines(*output)) ids.emplace_back(line);
  return ids;
}

Result<std::vector<WalkedCommit>> first_parent_commits(const std::filesystem::path& repository,
                                                       std::string_view head, std::size_t count) {
  // Answered without a Git run, and before the head is checked.
  if (count == 0) return std::vector<WalkedCommit>{};
  if (auto checked = refuse_option_like({head}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto output = git_command::run_stdout(
      repository, {"log", "-z", std::string(kNoSignatures), "--first-parent", "-n",
                   std::to_string(count), std::string(kWalkFormat), std::string(head), "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_walked_commits(*output);
}

// This walk follows every parent, so a merge in the range also brings in the commits of its side
// branch that the base does not reach.
Result<std::vector<WalkedCommit>> range_commits(const std::filesystem::path& repository,
                                                std::string_view base, std::string_view head) {
  // Only the base is checked, because it opens the `base..head` argument and the head comes after
  // the dots.
  if (auto checked = refuse_option_like({base}); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto output = git_command::run_stdout(
      repository, {"log", "-z", std::string(kNoSignatures), "--reverse", std::string(kWalkFormat),
                   std::string(base) + ".." + std::string(head), "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  return parse_walked_commits(*output);
}

Result<std::vector<WalkedCommit>> parse_walked_commits(std::string_view output) {
  std::vector<WalkedCommit> commits;
  while (!output.empty()) {
    const auto end = output.find('\0');
    auto record = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    while (record.starts_with('\n')) record.remove_prefix(1);
    if (record.empty()) continue;
    // If the first separator is missing, `second` is npos too, so one test covers both. For the
    // fields `c3`, `a1 b2` and `Fix`, `first` is 2 and `second` is 8: the parents are the 8 - 2 -
    // 1 = 5 characters from index 3. A further separator would stay in the subject, since the
    // search stops at the second.
    const auto first = record.find('\x1f');
    const auto second =
        first == std::string_view::npos ? first : record.find('\x1f', first + 1);
    if (second == std::string_view::npos) {
      return std::unexpected(git_failure(std::string(kUnexpectedListing)));
    }
    commits.push_back({std::string(record.substr(0, first)),
                       split_words(record.substr(first + 1, second - first - 1)),
                       std::string(record.substr(second + 1))});
  }
  return commits;
}

Result<std::string> only_parent(const WalkedCommit& commit) {
  if (commit.parents.size() != 1) return std::unexpected(refusal(std::string(kOneParentRefusal)));
  return commit.parents.front();
}

std::vector<RebaseCommit> rebase_commit_list(const std::vector<WalkedCommit>& commits) {
  std::vector<RebaseCommit> list;
  list.reserve(commits.size());
  for (const auto& commit : commits) list.push_back({commit.id, commit.subject});
  return list;
}

// Starting from an array makes an empty list come out as an empty JSON array.
std::string order_text(const std::vector<RebaseCommit>& commits) {
  Json ids = Json::array();
  for (const auto& commit : commits) ids.push_back(commit.id);
  return support::json::to_compact_text(ids);
}

}  // namespace quorvanta::history_actions
