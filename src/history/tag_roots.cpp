/*
 * Finds the tags that join an unfiltered listing as roots and carries them from page to page.
 * tag_roots_reaching asks Git which tags reach a commit, tag_root_names turns the chosen roots
 * into names, and kept_tag_roots turns such names back into roots. continued_roots recovers them
 * from a cursor instead. Each path checks tags against the current references, and with_roots
 * gives root lists one common order so that they can be compared as a whole.
 */
#include "history/tag_roots.hpp"

#include <algorithm>
#include <set>

#include "git_command/git_command.hpp"
#include "history/commit_parsing.hpp"
#include "history/history_cursor.hpp"
#include "history/history_roots.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

using references::RepositoryReference;
using reference_filter::ReferenceKind;
using repository::RepositoryError;

// An annotated tag must yield its commit here, not the tag object, because roots are compared by
// name and target together.
HistoryRoot root_of(const RepositoryReference& reference) {
  return {reference.full_name, reference.peeled_target.value_or(reference.target)};
}

// The full names of the tags whose commit reaches `target`. A reference
// name never holds a line feed.
std::expected<std::set<std::string>, RepositoryError> tags_containing(const std::filesystem::path& repository,
                                                                      const std::string& target) {
  auto output = git_command::output_with_env(
      repository, {"for-each-ref", "--contains=" + target, "--format=%(refname)", "refs/tags/"}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto checked = ensure_git_success(*output); !checked) return std::unexpected(checked.error());
  std::set<std::string> names;
  std::string_view rest = output->stdout_bytes;
  while (!rest.empty()) {
    // Without a final line feed `end` is npos: substr then takes the whole rest, and the loop ends
    // after it.
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    if (!line.empty()) names.emplace(line);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return names;
}

}  // namespace

// A query of blanks alone counts as no filter.
bool opens_tag_commits(const std::string& query) { return support::utf8::trim(query).empty(); }

std::expected<std::vector<HistoryRoot>, RepositoryError> tag_roots_reaching(
    const std::filesystem::path& repository, const std::string& target,
    const std::vector<RepositoryReference>& references) {
  auto names = tags_containing(repository, target);
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<HistoryRoot> roots;
  for (const auto& reference : references) {
    // Git's answer may name a tag that `references` does not hold; only tags found in both become
    // roots.
    if (reference.kind == ReferenceKind::Tag && names->contains(reference.full_name)) {
      roots.push_back(root_of(reference));
    }
  }
  return roots;
}

std::vector<HistoryRoot> kept_tag_roots(const std::string& query, const std::vector<std::string>& names,
                                        const std::vector<RepositoryReference>& references) {
  std::vector<HistoryRoot> roots;
  if (names.empty() || !opens_tag_commits(query)) return roots;
  for (const auto& reference : references) {
    if (reference.kind == ReferenceKind::Tag && std::ranges::find(names, reference.full_name) != names.end()) {
      roots.push_back(root_of(reference));
    }
  }
  return roots;
}

std::vector<std::string> tag_root_names(const std::string& query, const std::vector<HistoryRoot>& roots) {
  std::vector<std::string> names;
  // A listing without filter walks no tag of its own.
  if (!opens_tag_commits(query)) return names;
  for (const auto& root : roots) {
    if (root.full_name.starts_with("refs/tags/")) names.push_back(root.full_name);
  }
  return names;
}

std::vector<HistoryRoot> with_roots(std::vector<HistoryRoot> roots, const std::vector<HistoryRoot>& extra) {
  roots.insert(roots.end(), extra.begin(), extra.end());
  order_roots(roots);
  return roots;
}

std::vector<HistoryRoot> continued_roots(const std::optional<std::string>& cursor, const std::string& query,
                                         std::vector<HistoryRoot> roots,
                                         const std::vector<RepositoryReference>& references) {
  if (!cursor || !opens_tag_commits(query)) return roots;
  auto decoded = decode_cursor(*cursor);
  // A cursor with no more roots than the listing has added nothing to it.
  if (!decoded || decoded->query != query || decoded->roots.size() <= roots.size()) return roots;
  std::vector<HistoryRoot> extra;
  for (const auto& root : decoded->roots) {
    if (std::ranges::find(roots, root) != roots.end()) continue;
    const bool listed_tag = std::ranges::any_of(references, [&](const RepositoryReference& reference) {
      return reference.kind == ReferenceKind::Tag && root_of(reference) == root;
    });
    // One added root that is no listed tag at the same commit discards the cursor's whole set, not
    // just that root.
    if (!listed_tag) return roots;
    extra.push_back(root);
  }
  auto extended = with_roots(roots, extra);
  // Equality also proves that the cursor held all of `roots`. With roots A, B and a cursor of A,
  // T1, T2, the size test passes, but the extended list is A, B, T1, T2, so the plain roots are
  // returned.
  return extended == decoded->roots ? std::move(extended) : std::move(roots);
}

}  // namespace quorvanta::history
