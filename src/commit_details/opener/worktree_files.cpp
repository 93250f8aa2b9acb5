#include "commit_details/opener/worktree_files.hpp"

#include <array>

#include "commit_details/opener/launch.hpp"
#include "commit_details/opener/paths.hpp"
#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::opener {
namespace {

constexpr std::string_view kOutsideWorktree = "selected file path is outside the repository worktree";

bool is_code_family(const std::filesystem::path& editor) {
  static constexpr std::array<std::string_view, 6> kNames{"code",
                                                          "code.exe",
                                                          "code.cmd",
                                                          "code-insiders",
                                                          "visual studio code.app",
                                                          "visual studio code - insiders.app"};
  const std::string name = editor.filename().string();
  if (name.empty() || !support::utf8::is_valid(name)) return false;
  const std::string lowered = support::ascii::to_lower(name);
  for (const auto known : kNames) {
    if (lowered == known) return true;
  }
  return false;
}

}  // namespace

void to_json(Json& json, const WorktreeImagePreview& preview) {
  json = Json::object();
  json["mime_type"] = preview.mime_type;
  json["bytes"] = preview.bytes;
}

EditorLaunch editor_launch(std::string_view editor_path, const std::filesystem::path& worktree,
                           const std::filesystem::path& file,
                           std::optional<std::uint32_t> line_number) {
  const std::filesystem::path editor(editor_path);
  if (!is_code_family(editor)) return {editor, {worktree.string(), file.string()}};
  std::string location = support::utf8::path_text(file);
  if (line_number && *line_number > 0) location += ":" + std::to_string(*line_number) + ":1";
  std::filesystem::path program = editor;
  if (editor_path.ends_with(".app")) program = editor / "Contents/Resources/app/bin/code";
  return {program, {worktree.string(), "--goto", std::move(location)}};
}

std::expected<void, RepositoryError> open_file_in_worktree(
    const std::filesystem::path& worktree, std::string_view file_path,
    std::optional<std::uint32_t> line_number, const std::optional<std::string>& editor_path) {
  auto file = resolve_worktree_file(worktree, file_path);
  if (!file) return std::unexpected(file.error());
  // The trimmed view points into the caller's text, which outlives it.
  const std::string_view editor =
      editor_path ? support::utf8::trim(*editor_path) : std::string_view();
  if (editor.empty()) return spawn_opener(*file);
  auto launch = editor_launch(editor, worktree, *file, line_number);
  return start_editor(launch.program, std::move(launch.arguments));
}

std::expected<void, RepositoryError> reveal_file_in_worktree(const std::filesystem::path& worktree,
                                                             std::string_view file_path) {
  auto target = resolve_worktree_path(worktree, file_path);
  if (!target) return std::unexpected(target.error());
  std::error_code error;
  if (std::filesystem::exists(*target, error)) {
    if (std::filesystem::is_directory(*target, error)) return spawn_opener(*target);
    return spawn_opener(target->parent_path());
  }
  // A deleted file: the nearest folder above it that still exists.
  std::filesystem::path ancestor = target->parent_path();
  while (!std::filesystem::exists(ancestor, error)) {
    if (!ancestor.has_relative_path()) return std::unexpected(RepositoryError::refused(std::string(kOutsideWorktree)));
    ancestor = ancestor.parent_path();
  }
  const auto canonical_worktree = std::filesystem::canonical(worktree, error);
  if (error) return std::unexpected(RepositoryError::refused(error.message()));
  const auto canonical_ancestor = std::filesystem::canonical(ancestor, error);
  if (error) return std::unexpected(RepositoryError::refused("selected working-tree folder does not exist"));
  if (!is_within(canonical_ancestor, canonical_worktree) ||
      !std::filesystem::is_directory(canonical_ancestor, error)) {
    return std::unexpected(RepositoryError::refused(std::string(kOutsideWorktree)));
  }
  return spawn_opener(canonical_ancestor);
}

std::expected<WorktreeImagePreview, RepositoryError> load_image_preview_in_worktree(
    const std::filesystem::path& worktree, std::string_view file_path) {
  auto file = resolve_worktree_file(worktree, file_path);
  if (!file) return std::unexpected(file.error());
  auto mime_type = image_mime_type(*file);
  if (!mime_type)
    return std::unexpected(RepositoryError::refused("selected working-tree file is not a supported image"));
  std::error_code error;
  const auto size = std::filesystem::file_size(*file, error);
  if (error) return std::unexpected(RepositoryError::refused(error.message()));
  if (size > kImageSizeLimit)
    return std::unexpected(RepositoryError::refused("selected image is too large to preview"));
  auto content = support::files::read_all(*file);
  if (!content) return std::unexpected(RepositoryError::refused(content.error()));
  return WorktreeImagePreview{std::move(*mime_type),
                              std::vector<std::uint8_t>(content->begin(), content->end())};
}

std::expected<void, RepositoryError> open_local_file(std::string_view path) {
  auto file = resolve_local_file(path);
  if (!file) return std::unexpected(file.error());
  return spawn_opener(*file);
}

std::expected<void, RepositoryError> reveal_local_file(std::string_view path) {
  auto file = resolve_local_file(path);
  if (!file) return std::unexpected(file.error());
  return spawn_opener(file->parent_path());
}

}  // namespace quorvanta::commit_details::opener
