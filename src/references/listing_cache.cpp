#include "references/listing_cache.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "read_only_git/shown_references.hpp"
#include "references/collect_references.hpp"
#include "references/kept_listings.hpp"
#include "references/remote_tags.hpp"
#include "repository/state_fingerprint.hpp"
#include "repository/summary_cache.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

// A listing of 10,000 tags takes a few megabytes: a few such listings, or
// more of smaller ones.
constexpr std::size_t kCapacity = 8;
constexpr std::size_t kByteLimit = std::size_t{32} << 20;

using Entry = KeptListing;

KeptListings& store() {
  static KeptListings kept(kCapacity, kByteLimit);
  return kept;
}

bool has_tags(const std::vector<RepositoryReference>& references) {
  return std::ranges::any_of(references, [](const auto& reference) { return reference.kind == ReferenceKind::Tag; });
}

std::int64_t nanoseconds_since_epoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// The names below refs/ outside the shown namespaces that some listed
// reference's short name starts with; usually none.
std::vector<std::string> watched_names(const repository::RepositorySummary& summary,
                                       const std::vector<RepositoryReference>& references) {
  const auto others =
      read_only_git::other_top_level_names(summary.git_directory, summary.git_common_directory);
  std::set<std::string> watched;
  if (others.empty()) return {};
  for (const auto& reference : references) {
    for (const auto prefix : read_only_git::kShownNamespaces) {
      const std::string_view name = reference.full_name;
      if (!name.starts_with(prefix)) continue;
      const std::string first(read_only_git::first_component(name.substr(prefix.size())));
      if (others.contains(first)) watched.insert(first);
    }
  }
  return {watched.begin(), watched.end()};
}

repository::StateFingerprint watched_stamps(const repository::RepositorySummary& summary,
                                            const std::vector<std::string>& names) {
  return repository::reference_tree_stamps(summary.git_directory, summary.git_common_directory, names);
}

}  // namespace

std::expected<std::vector<RepositoryReference>, repository::RepositoryError> collect_references_of(
    const repository::RepositorySummary& summary) {
  const auto read_started = std::chrono::system_clock::now();
  const auto key = support::utf8::path_text(summary.path);
  auto fingerprint = repository::state_fingerprint(summary.path, summary);
  auto entry = store().find(key, fingerprint);
  if (entry && !entry->watched_names.empty() &&
      !(watched_stamps(summary, entry->watched_names) == entry->watched)) {
    entry.reset();
  }
  if (entry) {
    // A listing with tags asks the remote-tag cache as a fresh listing would
    // (which may start its refresh) and holds only while the answer is the same.
    if (!has_tags(entry->references)) return std::move(entry->references);
    if (collect_remote_tags_with(summary.path, query_remote_tags) == entry->remote_tags) {
      return std::move(entry->references);
    }
  }

  // A repository whose remotes' tags are not known yet lists none.
  const auto remote_tags_before = kept_remote_tags(summary.path).value_or(RemoteTagMap{});
  auto collected = collect_references(summary.path);
  if (!collected) return collected;
  // A change made while Git was reading, or one a coarse clock cannot tell
  // apart from the read, must never hide behind a kept listing.
  const auto settled_before = nanoseconds_since_epoch(read_started - repository::summary_cache::kSettledAge);
  const bool settled = fingerprint.newest_modified_ns < settled_before;
  auto remote_tags = kept_remote_tags(summary.path).value_or(RemoteTagMap{});
  auto watched = watched_names(summary, *collected);
  auto watched_now = watched_stamps(summary, watched);
  const bool watched_settled = watched_now.newest_modified_ns < settled_before;
  if (settled && watched_settled && remote_tags == remote_tags_before) {
    store().keep(key, Entry{.fingerprint = std::move(fingerprint),
                    .watched_names = std::move(watched),
                    .watched = std::move(watched_now),
                    .remote_tags = std::move(remote_tags),
                    .references = *collected});
  }
  return collected;
}

}  // namespace quorvanta::references
