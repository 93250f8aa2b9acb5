/*
 * Turns a filter query and the repository's references into the ordered start points of a history
 * walk. history_roots picks candidate references, drops tags and repeated remote branches where
 * the query does not ask for them, and hands the rest to order_roots. When the query focuses on
 * something, the candidates are collected afresh. A focus on an author also lists the branch
 * history once through Git into a map from commit id to parents, which author_branch_targets then
 * searches in memory. Failures of Git or of the matchers end the request with their error; a
 * commit absent from the map merely ends that line of the search.
 */
#include "history/history_roots.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "git_command/git_command.hpp"
#include "history/commit_parsing.hpp"
#include "reference_filter/reference_filter.hpp"
#include "references/collect_references.hpp"
#include "references/reference_locations.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

using references::RepositoryReference;
using reference_filter::ParsedReferenceFilter;
using reference_filter::ReferenceKind;
using reference_filter::ReferenceLocation;
using repository::RepositoryError;

// Compared with the whole short name, case included. As branch_name also strips the remote,
// refs/remotes/origin/main counts as trunk just like refs/heads/main, while feature/main does not.
constexpr std::array<std::string_view, 6> kTrunkNames = {"main",   "test",    "trunk",
                                                         "master", "develop", "development"};

// The order must survive the split: the trunk walks below take the front entry as the first
// parent.
std::vector<std::string> split_parents(const std::string& text) {
  return reference_filter::split_terms(text);
}

// Every commit of the branches and remote-tracking branches (the only roots
// this reads from) as id to (parents, whether a focused author wrote it);
// references nobody sees (refs/pull/*) are left out of the walk.
std::expected<std::unordered_map<std::string, AuthorLineCommit>, RepositoryError> author_lines(
    const std::filesystem::path& repository, const std::vector<CommitMatcher>& matchers) {
  // Records end in NUL and fields are parted by 0x1f, since names may hold spaces. The signature
  // and encoding switches override user configuration that would otherwise add text to the records
  // or change their bytes.
  auto output = git_command::output_with_env(
      repository, {"log", "--branches", "--remotes", "-z", "--no-show-signature", "--encoding=UTF-8",
                   "--format=%H%x1f%P%x1f%an%x1f%ae"}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto checked = ensure_git_success(*output); !checked) return std::unexpected(checked.error());

  std::unordered_map<std::string, AuthorLineCommit> commits;
  std::string_view rest = output->stdout_bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const auto record = rest.substr(0, end);
    // A last record without a closing NUL is still read: substr with npos took all of it, and the
    // empty rest ends the loop.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    std::vector<std::string_view> fields;
    std::string_view field_rest = record;
    // The fields are id, parents, author name and author email. A missing separator stores what is
    // left and stops, so a cut-off record ends with fewer than four fields and is skipped below.
    for (int index = 0; index < 4; ++index) {
      const auto separator = field_rest.find('\x1f');
      if (separator == std::string_view::npos || index == 3) {
        fields.push_back(field_rest.substr(0, separator));
        break;
      }
      fields.push_back(field_rest.substr(0, separator));
      field_rest = field_rest.substr(separator + 1);
    }
    if (fields.size() < 4) continue;
    // The matchers are tested against this one string, "Name <email>", so a term can hit either
    // part.
    const auto author = text_field(fields[2]) + " <" + text_field(fields[3]) + ">";
    AuthorLineCommit commit;
    commit.parents = split_parents(text_field(fields[1]));
    commit.matched = std::ranges::any_of(
        matchers, [&](const CommitMatcher& matcher) { return matcher.matches(author); });
    commits.insert_or_assign(text_field(fields[0]), std::move(commit));
  }
  return commits;
}

bool is_trunk_name(std::string_view short_name) {
  return std::ranges::find(kTrunkNames, short_name) != kTrunkNames.end();
}

// Tags become roots for a positive term without location that selects tags
// or no kind, or for a "sha:" term.
bool tags_are_roots(const ParsedReferenceFilter& filter, const std::string& query) {
  const bool by_term = std::ranges::any_of(filter.compiled_terms, [](const auto& term) {
    return !term.negated && !term.location &&
           (!term.selector || *term.selector == ReferenceKind::Tag);
  });
  if (by_term) return true;
  return std::ranges::any_of(split_history_filter_terms(query),
                             [](const std::string& term) { return term.starts_with("sha:"); });
}

// Remote-tracking branches that repeat a local branch are hidden unless a
// term asks for remote branches or for a location other than "local".
bool hides_remote_duplicates(const ParsedReferenceFilter& filter) {
  return !std::ranges::any_of(filter.compiled_terms, [](const auto& term) {
    // A negated term takes references away rather than asking for them, so it cannot lift the
    // hiding.
    if (term.negated) return false;
    if (term.selector && *term.selector == ReferenceKind::Remote) return true;
    return term.location.has_value() && *term.location != "local";
  });
}

}  // namespace

std::string branch_name(std::string_view full_name) {
  constexpr std::string_view kHeads = "refs/heads/";
  constexpr std::string_view kRemotes = "refs/remotes/";
  if (full_name.starts_with(kHeads)) return std::string(full_name.substr(kHeads.size()));
  if (full_name.starts_with(kRemotes)) {
    const auto rest = full_name.substr(kRemotes.size());
    const auto slash = rest.find('/');
    // With no slash after the remote prefix there is no branch part to cut out, so the full name
    // stays. Otherwise only the first component goes: refs/remotes/origin/feature/x gives
    // feature/x.
    if (slash == std::string_view::npos) return std::string(full_name);
    return std::string(rest.substr(slash + 1));
  }
  return std::string(full_name);
}

// refs/heads/main gives (1, "main") and refs/heads/feature/x gives (2, "feature/x"). A tag such as
// refs/tags/v1 keeps its full name in branch_name, so its slashes put it in group 2.
std::pair<std::uint8_t, std::string> history_root_priority(std::string_view full_name) {
  if (full_name == "HEAD") return {0, "HEAD"};
  auto short_name = branch_name(full_name);
  const std::uint8_t priority = short_name.find('/') == std::string::npos ? 1 : 2;
  return {priority, std::move(short_name)};
}

void order_roots(std::vector<HistoryRoot>& roots) {
  std::ranges::stable_sort(roots, [](const HistoryRoot& left, const HistoryRoot& right) {
    // The keys need names of their own because std::tie binds references to them. The full name
    // settles ties: refs/heads/main and refs/remotes/origin/main share (1, "main"), and the local
    // one sorts first.
    const auto left_key = history_root_priority(left.full_name);
    const auto right_key = history_root_priority(right.full_name);
    return std::tie(left_key.first, left_key.second, left.full_name) <
           std::tie(right_key.first, right_key.second, right.full_name);
  });
  const auto duplicate = std::ranges::unique(roots);
  roots.erase(duplicate.begin(), duplicate.end());
}

// Searches in two passes: first the commits that branches have beyond the trunk, then, only if
// that finds nothing, the trunk itself. The result holds target ids, not names, so references
// sharing a target are kept or dropped together.
std::unordered_set<std::string> author_branch_targets(
    const std::unordered_map<std::string, AuthorLineCommit>& commits,
    const std::vector<RepositoryReference>& all_references) {
  std::vector<std::string> trunk_targets;
  for (const auto& reference : all_references) {
    if (reference.kind != ReferenceKind::Tag && is_trunk_name(branch_name(reference.full_name))) {
      trunk_targets.push_back(reference.target);
    }
  }
  const std::unordered_set<std::string> trunk_target_set(trunk_targets.begin(),
                                                         trunk_targets.end());

  std::unordered_set<std::string> trunk_line;
  for (const auto& target : trunk_targets) {
    std::string current = target;
    // Follows first parents only. Reaching a commit already in the set means the remaining line
    // was walked for an earlier trunk target, so the loop can stop.
    while (!trunk_line.contains(current)) {
      const auto found = commits.find(current);
      if (found == commits.end()) break;
      trunk_line.insert(current);
      if (found->second.parents.empty()) break;
      current = found->second.parents.front();
    }
  }

  std::unordered_set<std::string> found_targets;
  std::unordered_set<std::string> examined;
  for (const auto& reference : all_references) {
    if (reference.kind == ReferenceKind::Tag) continue;
    // Several references often share a target, such as a branch and its remote copy; one search
    // answers for them all.
    if (!examined.insert(reference.target).second) continue;
    if (trunk_target_set.contains(reference.target)) continue;
    std::vector<std::string> stack = {reference.target};
    std::unordered_set<std::string> visited;
    while (!stack.empty()) {
      auto id = std::move(stack.back());
      stack.pop_back();
      // Stopping at the trunk line keeps its commits from counting for each branch that grew from
      // it. With trunk A-B-C and a branch commit D on B, only D is tested. All parents are
      // followed here, so commits merged into the branch count too.
      if (visited.contains(id) || trunk_line.contains(id)) continue;
      const auto found = commits.find(id);
      if (found == commits.end()) continue;
      visited.insert(id);
      if (found->second.matched) {
        found_targets.insert(reference.target);
        break;
      }
      for (const auto& parent : found->second.parents) stack.push_back(parent);
    }
  }
  // A trunk is reported only when no other branch carries a matching commit.
  if (!found_targets.empty()) return found_targets;

  // Again first parents only, so a matching commit that reached the trunk through the second
  // parent of a merge is not found here. The walk ends at the first match, a root commit or an id
  // outside the listing.
  for (const auto& target : trunk_targets) {
    std::string current = target;
    for (;;) {
      const auto found = commits.find(current);
      if (found == commits.end()) break;
      if (found->second.matched) {
        found_targets.insert(target);
        break;
      }
      if (found->second.parents.empty()) break;
      current = found->second.parents.front();
    }
  }
  return found_targets;
}

std::expected<std::unordered_set<std::string>, RepositoryError> branch_targets_with_authors(
    const std::filesystem::path& repository, const std::vector<RepositoryReference>& all_references,
    const std::vector<CommitMatcher>& matchers) {
  auto commits = author_lines(repository, matchers);
  if (!commits) return std::unexpected(std::move(commits.error()));
  return author_branch_targets(*commits, all_references);
}

// GCC 12 reports a spurious -Wfree-nonheap-object for an error destroyed in
// the author-target branch below once the author walk is inlined into it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
std::expected<std::vector<HistoryRoot>, RepositoryError> history_roots(
    const std::filesystem::path& repository, const std::string& query,
    const std::vector<RepositoryReference>& references,
    const std::vector<std::string>& pinned_branches, const std::optional<std::string>& head) {
  const auto filter = reference_filter::parse_reference_filter(query);
  AuthorIdentityCache identity;
  auto author_matchers = focused_author_matchers(repository, query, identity);
  if (!author_matchers) return std::unexpected(std::move(author_matchers.error()));

  // Either an author term or a focused reference term is enough. Without one, pinned branches add
  // no candidates.
  const bool focus_mode =
      !author_matchers->empty() ||
      std::ranges::any_of(filter.compiled_terms, [](const auto& term) { return term.focused; });

  const std::set<std::string> pinned(pinned_branches.begin(), pinned_branches.end());
  std::vector<RepositoryReference> candidates;
  if (!focus_mode) {
    candidates = references;
  } else {
    // Collected anew because the passed references are already narrowed by the filter, while a
    // branch may now be kept for its author or its pin alone.
    auto all = references::collect_references(repository);
    if (!all) return std::unexpected(std::move(all.error()));
    const bool with_locations = std::ranges::any_of(
        filter.compiled_terms, [](const auto& term) { return term.location.has_value(); });
    const auto locations = with_locations
                               ? references::reference_locations(*all)
                               : std::unordered_map<std::string, ReferenceLocation>{};
    std::unordered_set<std::string> author_targets;
    if (!author_matchers->empty()) {
      auto targets = branch_targets_with_authors(repository, *all, *author_matchers);
      if (!targets) return std::unexpected(std::move(targets.error()));
      author_targets = std::move(*targets);
    }
    for (auto& reference : *all) {
      bool focused;
      if (with_locations) {
        const auto found = locations.find(reference.full_name);
        const auto location = found != locations.end() ? found->second : ReferenceLocation{};
        // Comes before the other tests, so a failed location constraint drops even a pinned branch
        // or one with a matching author.
        if (!filter.matches_location_constraints(location)) continue;
        focused = filter.matches_focus_at(reference.kind, reference.display_name, location);
      } else {
        focused = filter.matches_focus(reference.kind, reference.display_name);
      }
      // Tags get in by focus alone. A pin is compared with the display name and adds only
      // references of kind Branch at this point.
      const bool kept =
          focused ||
          (reference.kind != ReferenceKind::Tag &&
           (author_targets.contains(reference.target) ||
            (reference.kind == ReferenceKind::Branch && pinned.contains(reference.display_name))));
      if (kept) candidates.push_back(std::move(reference));
    }
  }

  const bool with_tags = tags_are_roots(filter, query);
  const bool hide_remote_duplicates = hides_remote_duplicates(filter);
  // Built from the candidates, not from all references: a local branch that was filtered out does
  // not hide its remote copy.
  std::set<std::string> local_short_names;
  for (const auto& candidate : candidates) {
    if (candidate.kind == ReferenceKind::Branch && candidate.local) {
      local_short_names.insert(branch_name(candidate.full_name));
    }
  }

  std::vector<HistoryRoot> roots;
  for (const auto& candidate : candidates) {
    if (candidate.kind == ReferenceKind::Tag && !with_tags) continue;
    // A remote branch the user pinned shows its commits even where the
    // local branch of the same name would hide it.
    if (hide_remote_duplicates && candidate.kind == ReferenceKind::Remote &&
        local_short_names.contains(branch_name(candidate.full_name)) &&
        !pinned.contains(candidate.display_name)) {
      continue;
    }
    // A peeled target, where there is one, replaces the reference's own: an annotated tag points
    // at a tag object, and the walk needs the commit.
    roots.push_back({candidate.full_name, candidate.peeled_target.value_or(candidate.target)});
  }

  // Only a blank query adds HEAD, and only if no root already starts at its commit, as with a
  // detached HEAD away from the branch tips. Any other query lists just what it selected.
  if (support::utf8::trim(query).empty()) {
    if (head && std::ranges::none_of(roots, [&](const auto& root) { return root.target == *head; })) {
      roots.push_back({"HEAD", *head});
    }
  }

  // HEAD was appended last; its priority 0 moves it to the front here.
  order_roots(roots);
  return roots;
}

#pragma GCC diagnostic pop

// Any state other than these two gives no commit, and history_roots then adds no HEAD root.
std::optional<std::string> head_commit(const repository::HeadState& head) {
  if (const auto* branch = std::get_if<repository::BranchHead>(&head)) return branch->commit;
  if (const auto* detached = std::get_if<repository::DetachedHead>(&head)) return detached->commit;
  return std::nullopt;
}

}  // namespace quorvanta::history
