/*
 * Builds the text by which tests compare a repository before and after an action, joining what git
 * prints about references, HEAD, index and stashes with a listing of the working tree. The other
 * helpers supply ids and snapshots in the form the recorders take.
 */
#include "undo_repository.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "support/git_output.hpp"
#include "undo_actions/snapshots.hpp"

namespace quorvanta::testing {
namespace {

namespace fs = std::filesystem;

std::string worktree_files(const fs::path& root) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto relative = fs::relative(it->path(), root).string();
    if (relative == ".git") {
      // Keeps the walk out of Git's own directory, whose files can differ even when the state
      // compared here is equal.
      it.disable_recursion_pending();
      continue;
    }
    // Links are tested first because is_regular_file follows them and would list the target's
    // contents instead.
    if (it->is_symlink()) {
      lines.push_back(
          fmt::format("link {} -> {}", relative, fs::read_symlink(it->path()).string()));
    } else if (it->is_regular_file()) {
      struct stat status {};
      ::lstat(it->path().c_str(), &status);
      // The mask drops the file type, so mode 0100755 prints as 755.
      lines.push_back(
          fmt::format("file {} {:o} {}", relative, status.st_mode & 0777, read_file(it->path())));
    }
  }
  // Directory iteration has no fixed order; unsorted, equal trees could give different texts.
  std::ranges::sort(lines);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

}  // namespace

UndoRepository::UndoRepository() {
  git({"config", "--global", "user.name", "Quorvanta Test"});
  git({"config", "--global", "user.email", "test@example.com"});
}

std::string UndoRepository::state() const {
  // HEAD is given by name and by id, so switching between branches at the same commit still shows.
  // HEAD must point to a commit, or rev-parse fails.
  return fmt::format("refs:\n{}HEAD: {}{}index:\n{}stashes:\n{}files:\n{}",
                     git({"for-each-ref", "--format=%(refname) %(objectname)"}),
                     git({"rev-parse", "--symbolic-full-name", "HEAD"}), git({"rev-parse", "HEAD"}),
                     git({"ls-files", "-s"}), git({"stash", "list", "--format=%gd %H %gs"}),
                     worktree_files(path()));
}

std::string UndoRepository::id(const std::string& revision) const {
  return trimmed(git({"rev-parse", "--verify", revision}));
}

std::vector<undo_actions::FileSnapshot> UndoRepository::snapshot(
    const std::vector<std::string>& paths, bool worktree, bool index) const {
  auto snapshots = undo_actions::snapshot_files(path(), path(), paths, worktree, index);
  if (!snapshots) throw std::runtime_error(snapshots.error().message());
  return std::move(*snapshots);
}

}  // namespace quorvanta::testing
