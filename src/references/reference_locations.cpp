/*
 * Works out where each reference lives by comparing the listed references with one another,
 * without asking Git. A first pass indexes the remote-tracking branches by name and groups remotes
 * by branch name and commit. A second pass collects the pairs that local branches track. The last
 * pass reads both results to fill one location per reference, so the passes must stay in this
 * order.
 */
#include "references/reference_locations.hpp"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

constexpr std::string_view kRemotesPrefix = "refs/remotes/";

struct RemoteBranchName {
  std::string_view remote;
  std::string_view branch;  // may contain further "/"
};

// Cuts at the first slash after the prefix: "refs/remotes/origin/feature/x" gives "origin" and
// "feature/x", while "refs/remotes/origin" gives nothing. The views point into the argument, which
// must outlive them.
std::optional<RemoteBranchName> remote_branch_name(std::string_view full_name) {
  if (!full_name.starts_with(kRemotesPrefix)) return std::nullopt;
  const auto rest = full_name.substr(kRemotesPrefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return RemoteBranchName{rest.substr(0, slash), rest.substr(slash + 1)};
}

// A branch name on a remote together with the commit it points at.
using BranchAtCommit = std::pair<std::string, std::string>;

}  // namespace

std::unordered_map<std::string, ReferenceLocation> reference_locations(
    const std::vector<RepositoryReference>& references) {
  // The pointers and the views in `local_names` refer to the caller's vector, which stays
  // unchanged throughout.
  std::unordered_map<std::string, const RepositoryReference*> remote_index;
  std::map<BranchAtCommit, std::set<std::string>> remote_sets;
  std::set<std::string_view> local_names;
  for (const auto& reference : references) {
    if (reference.kind == ReferenceKind::Branch) local_names.insert(reference.display_name);
    if (reference.kind != ReferenceKind::Remote) continue;
    const auto name = remote_branch_name(reference.full_name);
    if (!name) continue;
    // An upstream may be spelled in any of these forms, so each one leads to the same reference.
    remote_index.insert_or_assign(reference.display_name, &reference);
    remote_index.insert_or_assign(reference.full_name, &reference);
    remote_index.insert_or_assign(std::string(name->remote) + "/" + std::string(name->branch), &reference);
    // If "origin/main" and "fork/main" are at the same commit, both land in one set, {fork,
    // origin}; at different commits they form two sets.
    remote_sets[{std::string(name->branch), reference.target}].insert(
        support::utf8::to_lower(name->remote));
  }

  // The remote branch an upstream text names, as (branch, commit).
  const auto indexed_pair = [&](const std::string& upstream) -> std::optional<BranchAtCommit> {
    const auto found = remote_index.find(upstream);
    if (found == remote_index.end()) return std::nullopt;
    const auto name = remote_branch_name(found->second->full_name);
    if (!name) return std::nullopt;
    return BranchAtCommit{std::string(name->branch), found->second->target};
  };

  std::set<BranchAtCommit> tracked;
  for (const auto& reference : references) {
    if (reference.kind != ReferenceKind::Branch || !reference.upstream) continue;
    if (auto pair = indexed_pair(*reference.upstream)) tracked.insert(std::move(*pair));
  }

  std::unordered_map<std::string, ReferenceLocation> locations;
  locations.reserve(references.size());
  for (const auto& reference : references) {
    ReferenceLocation location;
    if (reference.kind == ReferenceKind::Branch) {
      if (!reference.upstream) {
        location.local_only = true;
      } else if (remote_index.contains(*reference.upstream)) {
        if (const auto pair = indexed_pair(*reference.upstream)) {
          // The first pass filled a set for every indexed branch, so this lookup finds an existing
          // one.
          location.remote_names = remote_sets[*pair];
          location.on_remote = true;
        }
      } else if (!local_names.contains(*reference.upstream) &&
                 !reference.upstream->starts_with("refs/heads/")) {
        std::string_view upstream = *reference.upstream;
        if (upstream.starts_with(kRemotesPrefix)) {
          upstream.remove_prefix(kRemotesPrefix.size());
        } else if (upstream.starts_with("remotes/")) {
          upstream.remove_prefix(8);
        }
        if (const auto slash = upstream.find('/'); slash != std::string_view::npos) {
          location.remote_names.insert(support::utf8::to_lower(upstream.substr(0, slash)));
          location.on_remote = true;
        }
      }
    } else if (reference.kind == ReferenceKind::Remote) {
      if (const auto name = remote_branch_name(reference.full_name)) {
        BranchAtCommit pair{std::string(name->branch), reference.target};
        location.remote_names = remote_sets[pair];
        location.on_remote = true;
        // The pair carries no remote name, so a local branch tracking "origin/main" also clears
        // this flag for "fork/main" at the same commit.
        location.remote_only = !tracked.contains(pair);
      }
    }
    locations.insert_or_assign(reference.full_name, std::move(location));
  }
  return locations;
}

}  // namespace quorvanta::references
