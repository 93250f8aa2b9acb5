/*
 * Decides whether an entry's index changes still make sense after HEAD moved, by comparing the
 * recorded commit with the present one. Cheap answers come first: no index paths, then an equal
 * anchor, and only then a Git listing of the paths that differ. HEAD's parent is looked up last,
 * solely to choose the wording of a refusal. An absent commit stands for an unborn HEAD
 * throughout.
 */
#include "undo_actions/head_anchor.hpp"

#include <string_view>
#include <unordered_set>

#include "git_command/git_command.hpp"
#include "support/overloaded.hpp"
#include "undo_actions/reference_target.hpp"

namespace quorvanta::undo_actions {
namespace {

using repository::RepositoryError;
using Paths = std::unordered_set<std::string>;

void add_index_paths(const std::vector<FileChange>& changes, std::vector<std::string>& paths) {
  for (const auto& change : changes) {
    if (change.index) paths.push_back(change.path);
  }
}

Paths split_nul(std::string_view listing) {
  Paths paths;
  while (!listing.empty()) {
    const auto end = listing.find('\0');
    if (end != 0) paths.emplace(listing.substr(0, end));
    // A last name without a closing NUL is kept too: the listing "a", NUL, "b" gives both names,
    // and this step then empties the view to end the loop.
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
  }
  return paths;
}

// The paths that differ between the two commits; a missing side (an unborn
// HEAD) has no files, so every file of the other side differs.
std::expected<Paths, RepositoryError> changed_paths(const std::filesystem::path& repository,
                                                    const std::optional<std::string>& from,
                                                    const std::optional<std::string>& to) {
  std::expected<std::string, RepositoryError> listing;
  if (from && to) {
    // `-r` lists `src/a.cpp` rather than just `src`, `-z` leaves names unquoted so they compare
    // directly with journal paths, and `--no-renames` reports a renamed file under both its old
    // and new name.
    listing = git_command::run_stdout_bytes(
        repository, {"diff-tree", "-r", "-z", "--no-renames", "--name-only", *from, *to});
  } else {
    // Needs one side present. The caller has already returned for equal anchors, which covers two
    // unborn heads.
    listing = git_command::run_stdout_bytes(
        repository, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", from ? *from : *to});
  }
  if (!listing) return std::unexpected(std::move(listing.error()));
  return split_nul(*listing);
}

}  // namespace

std::expected<HeadAnchor, RepositoryError> read_head_anchor(
    const std::filesystem::path& repository) {
  auto head = ref_target(repository, "HEAD");
  if (!head) return std::unexpected(std::move(head.error()));
  return HeadAnchor{std::move(*head)};
}

std::vector<std::string> index_paths(const UndoOperation& operation) {
  std::vector<std::string> paths;
  // The catch-all gives no paths, which `require_head_keeps` accepts at once. A new operation that
  // changes index entries needs its own case here, or a moved HEAD would go unnoticed.
  std::visit(support::Overloaded{
                 [&](const UndoOperation::FileChanges& files) {
                   add_index_paths(files.changes, paths);
                 },
                 [&](const UndoOperation::Stash& stash) { add_index_paths(stash.changes, paths); },
                 [](const auto&) {},
             },
             operation.value);
  return paths;
}

std::expected<void, RepositoryError> require_head_keeps(const std::filesystem::path& repository,
                                                        const HeadAnchor& anchor,
                                                        const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  const auto now = read_head_anchor(repository);
  if (!now) return std::unexpected(now.error());
  if (*now == anchor) return {};

  const auto changed = changed_paths(repository, anchor.commit, now->commit);
  if (!changed) return std::unexpected(changed.error());
  // If the entry staged `a.txt` and the new commit differs only in `b.txt`, the move is accepted;
  // if it differs in `a.txt`, it is refused.
  bool touched = false;
  for (const auto& path : paths) touched = touched || changed->contains(path);
  if (!touched) return {};

  std::optional<std::string> parent;
  if (now->commit) {
    auto first_parent = ref_target(repository, *now->commit + "^1");
    if (!first_parent) return std::unexpected(std::move(first_parent.error()));
    parent = std::move(*first_parent);
  }
  // Two absent values are equal, so a first commit, for which no parent is found, counts as
  // following an unborn HEAD.
  const bool followed = now->commit && parent == anchor.commit;
  return std::unexpected(RepositoryError::refused(
      followed ? "cannot undo because the commit that followed changed what this would undo"
               : "cannot undo because HEAD moved to a commit that changed what this would undo"));
}

}  // namespace quorvanta::undo_actions
