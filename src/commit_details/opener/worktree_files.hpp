#pragma once
// Acting on files of a worktree: opening one in the desktop's application or
// an editor, showing one in the file manager, previewing an image.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::commit_details::opener {

using repository::RepositoryError;

// Images larger than this are not previewed.
inline constexpr std::uintmax_t kImageSizeLimit = 26'214'400;

struct WorktreeImagePreview {
  std::string mime_type;
  std::vector<std::uint8_t> bytes;
};

// `mime_type` and `bytes` (the content as numbers 0-255), in that order.
void to_json(Json& json, const WorktreeImagePreview& preview);

// Opens a worktree file with xdg-open, or with the editor at `editor_path`
// when one is given; editors of the Visual Studio Code family are told the line.
std::expected<void, RepositoryError> open_file_in_worktree(
    const std::filesystem::path& worktree, std::string_view file_path,
    std::optional<std::uint32_t> line_number, const std::optional<std::string>& editor_path);

// Shows a worktree folder, the folder of a file, or the nearest existing
// folder above a deleted file, in the file manager.
std::expected<void, RepositoryError> reveal_file_in_worktree(const std::filesystem::path& worktree,
                                                             std::string_view file_path);

std::expected<WorktreeImagePreview, RepositoryError> load_image_preview_in_worktree(
    const std::filesystem::path& worktree, std::string_view file_path);

// The local-file openers: the file itself, or the folder that holds it.
std::expected<void, RepositoryError> open_local_file(std::string_view path);
std::expected<void, RepositoryError> reveal_local_file(std::string_view path);

// The editor invocation for a resolved file (exposed for tests of the argv).
struct EditorLaunch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};
EditorLaunch editor_launch(std::string_view editor_path, const std::filesystem::path& worktree,
                           const std::filesystem::path& file,
                           std::optional<std::uint32_t> line_number);

}  // namespace quorvanta::commit_details::opener
