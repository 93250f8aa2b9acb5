#include "references/collect_references.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "read_only_git/decline_reason.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "references/count_memo.hpp"
#include "references/library_references.hpp"
#include "support/clock.hpp"

#include "references/git_output.hpp"
#include "references/listed_references.hpp"
#include "references/reference_records.hpp"
#include "references/remote_tags.hpp"

namespace quorvanta::references {
namespace {

constexpr std::size_t kConcurrentCounts = 8;

// Ahead follows first parents of the branch; behind counts every commit of
// the upstream side. Both are read from the symmetric range: the commits both
// sides share are found through their merge bases, so commit dates that run
// backwards do not end the walk early as they can for "<upstream>..<branch>".
// Branches level with their upstream, or without a known one, cost no Git run.
CountingFunction command_line_counting(const std::filesystem::path& repository) {
  return [repository](std::string_view local, std::optional<std::string_view> upstream)
             -> std::expected<AheadBehind, RepositoryError> {
    if (!upstream || *upstream == local) return AheadBehind{0, 0};
    const std::string both_sides = std::string(local) + "..." + std::string(*upstream);
    auto ahead = revision_count(repository, {"--first-parent", "--left-only"}, both_sides);
    if (!ahead) return std::unexpected(std::move(ahead.error()));
    auto behind = revision_count(repository, {"--right-only"}, both_sides);
    if (!behind) return std::unexpected(std::move(behind.error()));
    return AheadBehind{*ahead, *behind};
  };
}

// The local branches with their counts. While library reads are in effect
// the counts are taken in this process, which answers as Git does, even
// when the library listing itself declined (a gone upstream, a tag of a
// tag); otherwise, or where the library declines to count, each branch's
// two counts are Git runs of their own, branches counted side by side.
std::expected<std::vector<RepositoryReference>, RepositoryError> counted_branches(
    const std::filesystem::path& repository, std::string_view local_branch_records,
    const std::vector<RepositoryReference>& remote_branches) {
  if (git_read_backend::status().uses_library()) {
    const auto started = std::chrono::steady_clock::now();
    auto counted = library::branches_counted_in_process(repository, local_branch_records, remote_branches);
    app_diagnostics::log(
        "reference_counts_read_backend",
        fmt::format("backend={} elapsed_ms={}{}", counted ? "libgit2" : "cli_fallback",
                    support::clock::whole_millis(std::chrono::steady_clock::now() - started),
                    counted ? "" : read_only_git::decline_reason(counted.error().detail())));
    if (counted) return counted;
  }
  return parse_reference_records_with_counts(
      ReferenceKind::Branch, local_branch_records, remote_branches,
      remembering_counts(repository, CountingReader::CommandLine, command_line_counting(repository)),
      kConcurrentCounts);
}

// Where the tags of tags end once peeled, read in one run (none without them).
std::expected<NestedTagTargets, RepositoryError> nested_tag_targets(const std::filesystem::path& repository,
                                                                   const std::vector<std::string>& ids) {
  NestedTagTargets targets;
  if (ids.empty()) return targets;
  std::vector<std::string> arguments{"rev-parse"};
  for (const auto& id : ids) arguments.push_back(id + "^{}");
  auto output = git_output(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  // One id per line, the last line's end trimmed.
  std::string_view text = *output;
  for (const auto& id : ids) {
    const auto end = std::min(text.find('\n'), text.size());
    const auto peeled = text.substr(0, end);
    if (peeled.empty()) return std::unexpected(RepositoryError::git_failed("unexpected peeled tag output"));
    targets.emplace(id, std::string(peeled));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return targets;
}

}  // namespace

void sort_references(std::vector<RepositoryReference>& references) {
  std::ranges::stable_sort(references, [](const RepositoryReference& a, const RepositoryReference& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.display_name < b.display_name;
  });
}

std::expected<std::vector<RepositoryReference>, RepositoryError> collect_references(
    const std::filesystem::path& repository) {
  if (git_read_backend::status().uses_library()) {
    const auto started = std::chrono::steady_clock::now();
    auto listed = library::collect(repository);
    app_diagnostics::log(
        "reference_read_backend",
        fmt::format("backend={} elapsed_ms={}{}", listed ? "libgit2" : "cli_fallback",
                    support::clock::whole_millis(std::chrono::steady_clock::now() - started),
                    listed ? "" : read_only_git::decline_reason(listed.error().detail())));
    // A declined library read is no error: the line above says why.
    if (listed) return listed;
  }
  return collect_cli_references(repository);
}

std::expected<std::vector<RepositoryReference>, RepositoryError> collect_cli_references(
    const std::filesystem::path& repository) {
  auto listed = listed_references(repository);
  if (!listed) return std::unexpected(std::move(listed.error()));
  auto remotes = parse_remote_branch_records(listed->remote_branches);
  if (!remotes) return std::unexpected(std::move(remotes.error()));

  auto references = counted_branches(repository, listed->local_branches, *remotes);
  if (!references) return std::unexpected(std::move(references.error()));

  // Repositories without tags never reach the remote-tag machinery.
  RemoteTagMap remote_tags;
  if (!listed->tags.empty()) remote_tags = collect_remote_tags_with(repository, query_remote_tags);
  auto nested = nested_tag_targets(repository, nested_tag_ids(listed->tags));
  if (!nested) return std::unexpected(std::move(nested.error()));
  auto tags = parse_tag_records(listed->tags, remote_tags, *nested);
  if (!tags) return std::unexpected(std::move(tags.error()));

  references->reserve(references->size() + remotes->size() + tags->size());
  std::ranges::move(*remotes, std::back_inserter(*references));
  std::ranges::move(*tags, std::back_inserter(*references));
  sort_references(*references);
  return std::move(*references);
}

}  // namespace quorvanta::references
