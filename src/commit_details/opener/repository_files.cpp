#include "commit_details/opener/repository_files.hpp"

#include "commit_details/opener/paths.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::commit_details::opener {
namespace {

std::expected<std::filesystem::path, RepositoryError> worktree_of(
    const std::filesystem::path& repository) {
  auto summary = repository::open_repository(repository);
  if (!summary) return std::unexpected(summary.error());
  if (!summary->worktree_path) {
    return std::unexpected(
        RepositoryError::refused("files cannot be opened from a bare repository"));
  }
  return std::move(*summary->worktree_path);
}

}  // namespace

std::expected<std::filesystem::path, RepositoryError> resolve_worktree_file_path(
    const std::filesystem::path& repository, std::string_view file_path) {
  auto worktree = worktree_of(repository);
  if (!worktree) return std::unexpected(worktree.error());
  return resolve_worktree_file(*worktree, file_path);
}

std::expected<void, RepositoryError> open_worktree_file(
    const std::filesystem::path& repository, std::string_view file_path,
    std::optional<std::uint32_t> line_number, const std::optional<std::string>& editor_path) {
  auto worktree = worktree_of(repository);
  if (!worktree) return std::unexpected(worktree.error());
  return open_file_in_worktree(*worktree, file_path, line_number, editor_path);
}

std::expected<void, RepositoryError> reveal_worktree_file(const std::filesystem::path& repository,
                                                          std::string_view file_path) {
  auto worktree = worktree_of(repository);
  if (!worktree) return std::unexpected(worktree.error());
  return reveal_file_in_worktree(*worktree, file_path);
}

std::expected<WorktreeImagePreview, RepositoryError> load_worktree_image_preview(
    const std::filesystem::path& repository, std::string_view file_path) {
  auto worktree = worktree_of(repository);
  if (!worktree) return std::unexpected(worktree.error());
  return load_image_preview_in_worktree(*worktree, file_path);
}

}  // namespace quorvanta::commit_details::opener
