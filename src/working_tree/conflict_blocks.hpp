#pragma once
// Conflict blocks as Git writes them into a working-tree file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::working_tree::conflict {

struct ConflictBlock {
  std::size_t index = 0;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::string current_label;
  std::optional<std::string> base_label;
  std::string incoming_label;
  std::string current;
  std::optional<std::string> base;
  std::string incoming;
};

void to_json(Json& json, const ConflictBlock& block);

// Full commit object name -> short reference name.
using ReferenceLabels = std::unordered_map<std::string, std::string>;

// The label written after a marker (`marker` is its seven signs), resolved:
// "HEAD" becomes the head label, an abbreviated object name the reference it
// begins; absent when nothing is left.
std::optional<std::string> conflict_marker_label(std::string_view line, std::string_view marker,
                                                 const std::optional<std::string>& head_label,
                                                 const ReferenceLabels& labels);

// The complete blocks of the text, in file order.
std::vector<ConflictBlock> parse_conflict_blocks(std::string_view text,
                                                 const std::optional<std::string>& head_label,
                                                 const ReferenceLabels& labels);

// Whether the file at `worktree`/`path` still holds a complete conflict block;
// false for a missing file, GitFailed for any other read failure.
std::expected<bool, repository::RepositoryError> has_conflict_markers(
    const std::filesystem::path& worktree, std::string_view path);

}  // namespace quorvanta::working_tree::conflict
