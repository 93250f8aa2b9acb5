/*
 * Checks that undo and redo make against the repository, and the few Git steps they share. A
 * require function compares the present state with the recorded one and answers a refusal when
 * they differ, while a failed Git command is passed on as its own error. These checks move no
 * reference; leave_branch_before_deleting joins two of them to a checkout and so can move HEAD.
 * HEAD is compared by full reference name, with the word "HEAD" standing for a detached one.
 */
#include "undo_actions/checks.hpp"

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "repository/worktrees.hpp"
#include "support/utf8.hpp"
#include "undo_actions/reference_target.hpp"

namespace quorvanta::undo_actions {

using repository::RepositoryError;

Checked require_ref_target(const std::filesystem::path& repository, const std::string& reference,
                           const std::string& expected) {
  const auto target = ref_target(repository, reference);
  if (!target) return std::unexpected(target.error());
  // The outer result says whether the lookup worked; an empty optional inside it means the
  // reference is gone.
  if (!*target) {
    return std::unexpected(RepositoryError::refused(
        fmt::format("cannot undo because {} no longer exists", reference)));
  }
  // A comparison of text, so the expected commit must be spelled exactly as ref_target answers it.
  if (**target != expected) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("cannot undo because {} moved", reference)));
  }
  return {};
}

Checked require_clean_tracked_worktree(const std::filesystem::path& repository) {
  // Porcelain output is empty when nothing differs, so any text means staged or unstaged changes.
  // Untracked files are left out and do not block the undo.
  const auto status =
      git_command::run_stdout(repository, {"status", "--porcelain", "--untracked-files=no"});
  if (!status) return std::unexpected(status.error());
  if (!support::utf8::trim(*status).empty()) {
    return std::unexpected(
        RepositoryError::refused("cannot undo history action with tracked working-tree changes"));
  }
  return {};
}

namespace {

constexpr std::string_view kBranchPrefix = "refs/heads/";

// The full name of the branch HEAD stands on, or "HEAD" when it is detached.
std::expected<std::string, RepositoryError> head_reference(const std::filesystem::path& repository) {
  const auto output =
      git_command::output_with_env(repository, {"symbolic-ref", "--quiet", "HEAD"}, {});
  if (!output) return std::unexpected(output.error());
  if (output->status.success()) {
    return std::string(support::utf8::trim(support::utf8::decode_lossy(output->stdout_bytes)));
  }
  // With --quiet, symbolic-ref exits with 1 when HEAD is not symbolic, which means detached. Other
  // codes are real failures. An unborn branch still succeeds above, because its name exists before
  // its first commit.
  if (output->status.code == 1) return std::string("HEAD");
  return std::unexpected(RepositoryError::git_failed(
      git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
}

// Refuses when a worktree other than this one stands on the branch.
Checked require_no_other_worktree_on(const std::filesystem::path& repository,
                                     const std::string& reference) {
  const auto worktrees = repository::list_worktrees(repository);
  if (!worktrees) return std::unexpected(worktrees.error());
  // The reference must start with the prefix, which the caller has tested: "refs/heads/topic"
  // becomes "topic", the form compared with worktree.branch.
  const auto branch = reference.substr(kBranchPrefix.size());
  for (const auto& worktree : *worktrees) {
    // This worktree is in the list too and is skipped, since the caller deals with its HEAD.
    // Directories are compared rather than path text, because one directory can be spelled in
    // several ways.
    if (worktree.branch != branch ||
        repository::paths_refer_to_same_directory(worktree.path, repository)) {
      continue;
    }
    return std::unexpected(RepositoryError::refused(fmt::format(
        "cannot undo because {} is checked out in {}", reference, worktree.path.string())));
  }
  return {};
}

}  // namespace

// Answers true only when it moved HEAD, and false when there was no need to, as for a tag or a
// branch that is not checked out here.
std::expected<bool, RepositoryError> leave_branch_before_deleting(
    const std::filesystem::path& repository, const std::string& reference,
    const std::optional<CheckoutTarget>& switch_back_to) {
  if (!reference.starts_with(kBranchPrefix)) return false;
  // Done before any switch, so this refusal leaves HEAD where it was.
  if (auto elsewhere = require_no_other_worktree_on(repository, reference); !elsewhere) {
    return std::unexpected(elsewhere.error());
  }
  const auto head = head_reference(repository);
  if (!head) return std::unexpected(head.error());
  if (*head != reference) return false;
  if (!switch_back_to) {
    return std::unexpected(RepositoryError::refused(fmt::format(
        "cannot undo because {} is checked out; check out another branch first", reference)));
  }
  if (auto switched = checkout(repository, *switch_back_to); !switched) {
    return std::unexpected(switched.error());
  }
  return true;
}

// For a branch only the name is compared, so new commits on it do not refuse the redo here. A
// detached HEAD must also stand at the same commit.
Checked require_head_at(const std::filesystem::path& repository, const CheckoutTarget& target) {
  const auto head = head_reference(repository);
  if (!head) return std::unexpected(head.error());
  if (const auto* branch = std::get_if<CheckoutTarget::Branch>(&target.value)) {
    const auto reference = std::string(kBranchPrefix) + branch->name;
    if (*head == reference) return {};
    return std::unexpected(RepositoryError::refused(
        fmt::format("cannot redo because HEAD is no longer on {}", reference)));
  }
  const auto& commit = std::get<CheckoutTarget::Detached>(target.value).commit;
  if (*head == "HEAD") {
    const auto at = ref_target(repository, "HEAD");
    if (!at) return std::unexpected(at.error());
    // An empty optional never equals the commit, so an unresolved HEAD falls through to the
    // refusal.
    if (*at == commit) return {};
  }
  return std::unexpected(RepositoryError::refused(
      fmt::format("cannot redo because HEAD is no longer detached at {}", commit)));
}

// For "HEAD" this asks only that HEAD is detached, not at which commit.
Checked require_head_on(const std::filesystem::path& repository, const std::string& reference) {
  const auto head = head_reference(repository);
  if (!head) return std::unexpected(head.error());
  if (*head == reference) return {};
  return std::unexpected(RepositoryError::refused(
      reference == "HEAD" ? std::string("cannot undo because HEAD is no longer detached")
                          : fmt::format("cannot undo because HEAD is no longer on {}", reference)));
}

// Stash numbers shift with each push or drop, so what was stash@{0} may now be stash@{1}, while
// the commit stays the same. Use the answer before the stash list changes again.
std::expected<std::optional<std::string>, RepositoryError> find_stash_reference_by_commit(
    const std::filesystem::path& repository, const std::string& commit) {
  const auto listing = git_command::run(repository, {"stash", "list", "--format=%gd%x1f%H"});
  if (!listing) return std::unexpected(listing.error());
  constexpr char kSeparator = '\x1f';
  std::string_view rest = *listing;
  while (!rest.empty()) {
    const auto line_end = rest.find('\n');
    const auto line = rest.substr(0, line_end);
    // The last line may lack a newline. Adding one to npos would wrap to zero, remove nothing and
    // loop forever, so the whole rest is removed instead.
    rest.remove_prefix(line_end == std::string_view::npos ? rest.size() : line_end + 1);
    const auto separator = line.find(kSeparator);
    if (separator == std::string_view::npos) continue;
    auto field = line.substr(separator + 1);
    field = field.substr(0, field.find(kSeparator));
    if (field == commit) return std::string(line.substr(0, separator));
  }
  return std::nullopt;
}

Checked run_git(const std::filesystem::path& repository,
                const std::vector<std::string>& arguments) {
  const auto output = git_command::run_operation(repository, arguments);
  if (!output) return std::unexpected(output.error());
  return {};
}

Checked checkout(const std::filesystem::path& repository, const CheckoutTarget& target) {
  if (const auto* branch = std::get_if<CheckoutTarget::Branch>(&target.value)) {
    // Without --no-guess, a missing branch could be created from a remote-tracking branch of the
    // same name instead of failing.
    return run_git(repository, {"switch", "--no-guess", branch->name});
  }
  // git switch accepts a bare commit only with --detach.
  return run_git(repository,
                 {"switch", "--detach", std::get<CheckoutTarget::Detached>(target.value).commit});
}

}  // namespace quorvanta::undo_actions
