/*
 * Creates, deletes and renames local tags through Git. Each operation opens the repository, checks
 * the names and the current reference, makes one Git call that changes references, and returns a
 * freshly opened summary. Creating and deleting also record an undo entry between the change and
 * that summary. The checks come first so that a refusal leaves the references untouched and
 * carries a message about the tag.
 */
#include "branch_actions/tags.hpp"

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::branch_actions {
namespace {

std::string tag_ref(std::string_view tag) { return fmt::format("refs/tags/{}", tag); }

// Separates a failed lookup from a missing tag: the first passes its error on, the second becomes
// a refusal. Callers therefore always get a value they can hand back to Git as the expected old
// one.
Result<std::string> existing_tag_target(const std::filesystem::path& repository,
                                        std::string_view tag) {
  auto target = optional_ref_target(repository, tag_ref(tag));
  if (!target) return std::unexpected(target.error());
  if (!*target) return std::unexpected(RepositoryError::refused(fmt::format("tag `{}` does not exist", tag)));
  return std::move(**target);
}

Result<void> refuse_existing_tag(const std::filesystem::path& repository, std::string_view tag) {
  auto target = optional_ref_target(repository, tag_ref(tag));
  if (!target) return std::unexpected(target.error());
  if (*target) return std::unexpected(RepositoryError::refused(fmt::format("tag `{}` already exists", tag)));
  return {};
}

}  // namespace

Result<RepositorySummary> create_tag(const std::filesystem::path& path, std::string_view tag,
                                     std::string_view target) {
  auto summary = repository::open_repository(path);
  if (!summary) return summary;
  const auto& repository = summary->path;
  if (auto valid = validate_new_tag_name(repository, tag); !valid) {
    return std::unexpected(valid.error());
  }
  // Gives a clear refusal early; `git tag` without force also refuses a name that was taken after
  // this check.
  if (auto free = refuse_existing_tag(repository, tag); !free) return std::unexpected(free.error());
  auto commit = resolve_commit(repository, target);
  if (!commit) return std::unexpected(commit.error());
  // The "--" keeps a tag name from being read as an option. The resolved commit id is passed
  // rather than `target`, so the tag and the undo entry name the same commit even if a branch
  // moves meanwhile.
  auto created = git_command::run_operation(repository, {"tag", "--", std::string(tag), *commit});
  if (!created) return std::unexpected(created.error());
  auto recorded = undo_actions::record_ref_create(repository, tag_ref(tag), *commit,
                                                  fmt::format("Create tag {}", tag));
  if (!recorded) return std::unexpected(recorded.error());
  // `summary` was read before the change, so the repository is opened again to report the state
  // after it.
  return repository::open_repository(repository);
}

Result<RepositorySummary> delete_tag(const std::filesystem::path& path, std::string_view tag) {
  auto summary = repository::open_repository(path);
  if (!summary) return summary;
  const auto& repository = summary->path;
  if (auto valid = validate_tag_name(repository, tag); !valid) return std::unexpected(valid.error());
  auto target = existing_tag_target(repository, tag);
  if (!target) return std::unexpected(target.error());
  // Passing the old value makes Git delete the reference only while it still holds the target read
  // above; a tag moved in between is kept and the call fails.
  auto deleted = git_command::run_operation(repository, {"update-ref", "-d", tag_ref(tag), *target});
  if (!deleted) return std::unexpected(deleted.error());
  // Recorded only after Git has deleted the tag, with the target needed to bring it back.
  auto recorded = undo_actions::record_ref_delete(repository, tag_ref(tag), *target,
                                                  fmt::format("Delete tag {}", tag));
  if (!recorded) return std::unexpected(recorded.error());
  return repository::open_repository(repository);
}

Result<RepositorySummary> rename_tag(const std::filesystem::path& path, std::string_view tag,
                                     std::string_view new_tag,
                                     const std::optional<std::string>& expected_target) {
  auto summary = repository::open_repository(path);
  if (!summary) return summary;
  const auto& repository = summary->path;
  if (auto valid = validate_tag_name(repository, tag); !valid) return std::unexpected(valid.error());
  if (auto valid = validate_new_tag_name(repository, new_tag); !valid) {
    return std::unexpected(valid.error());
  }
  // Checked before the lookup of the new name, which would otherwise find the tag itself and
  // report that it already exists.
  if (tag == new_tag) return std::unexpected(RepositoryError::refused("the new tag name is unchanged"));
  auto target = existing_tag_target(repository, tag);
  if (!target) return std::unexpected(target.error());
  // Compares with the target the caller last saw, so a tag that moved since then is not renamed
  // unnoticed.
  if (expected_target && *expected_target != *target) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("tag `{}` changed; review the rename action again", tag)));
  }
  if (auto free = refuse_existing_tag(repository, new_tag); !free) {
    return std::unexpected(free.error());
  }
  // One transaction: the new name is created and the old one removed, or neither.
  const auto transaction = fmt::format("start\ncreate {} {}\ndelete {} {}\nprepare\ncommit\n",
                                       tag_ref(new_tag), *target, tag_ref(tag), *target);
  // Git checks both lines again inside the transaction: `create` fails if the new name exists by
  // now, `delete` if the old tag no longer holds the target. The checks above thus only provide
  // better messages.
  auto renamed =
      git_command::run_stdin_operation(repository, {"update-ref", "--stdin"}, transaction);
  if (!renamed) return std::unexpected(renamed.error());
  return repository::open_repository(repository);
}

}  // namespace quorvanta::branch_actions
