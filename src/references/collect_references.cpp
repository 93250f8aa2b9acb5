#include "references/collect_references.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "references/count_memo.hpp"
#include "references/library_references.hpp"
#include "support/clock.hpp"

#include "references/git_output.hpp"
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
        fmt::format("backend={} elapsed_ms={}", listed ? "libgit2" : "cli_fallback",
                    support::clock::whole_millis(std::chrono::steady_clock::now() - started)));
    // A declined library read is no error: its reason is dropped.
    if (listed) return listed;
  }
  return collect_cli_references(repository);
}

std::expected<std::vector<RepositoryReference>, RepositoryError> collect_cli_references(
    const std::filesystem::path& repository) {
  auto remote_output = git_output(repository, {"for-each-ref", remote_branch_format(), "refs/remotes"});
  if (!remote_output) return std::unexpected(std::move(remote_output.error()));
  auto remotes = parse_remote_branch_records(*remote_output);
  if (!remotes) return std::unexpected(std::move(remotes.error()));

  auto local_output = git_output(repository, {"for-each-ref", local_branch_format(), "refs/heads"});
  if (!local_output) return std::unexpected(std::move(local_output.error()));
  // Each branch's two counts are Git runs of their own; branches are counted side by side.
  auto references = parse_reference_records_with_counts(ReferenceKind::Branch, *local_output, *remotes,
                                                         remembering_counts(repository, CountingReader::CommandLine, command_line_counting(repository)),
                                                         kConcurrentCounts);
  if (!references) return std::unexpected(std::move(references.error()));

  // Repositories without tags never reach the remote-tag machinery.
  RemoteTagMap remote_tags;
  const auto probe =
      git_output(repository, {"for-each-ref", "--count=1", "--format=%(refname)", "refs/tags"});
  if (probe && !probe->empty()) remote_tags = collect_remote_tags_with(repository, query_remote_tags);

  auto tag_output = git_output(repository, {"for-each-ref", tag_format(), "refs/tags"});
  if (!tag_output) return std::unexpected(std::move(tag_output.error()));
  auto nested = nested_tag_targets(repository, nested_tag_ids(*tag_output));
  if (!nested) return std::unexpected(std::move(nested.error()));
  auto tags = parse_tag_records(*tag_output, remote_tags, *nested);
  if (!tags) return std::unexpected(std::move(tags.error()));

  references->reserve(references->size() + remotes->size() + tags->size());
  std::ranges::move(*remotes, std::back_inserter(*references));
  std::ranges::move(*tags, std::back_inserter(*references));
  sort_references(*references);
  return std::move(*references);
}

}  // namespace quorvanta::references
