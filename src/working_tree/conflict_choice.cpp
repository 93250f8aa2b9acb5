/*
 * Turns a choice into a plan for the whole file or into new file text.
 * delete_modify_resolution_file answers ReplaceBlock unless exactly one side is present; for that
 * answer the caller goes on to replace_conflict_block, which parses the text anew and rebuilds it
 * around the chosen block.
 */
#include "working_tree/conflict_choice.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "support/json_enum.hpp"
#include "support/text_lines.hpp"
#include "working_tree/conflict_blocks.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

using repository::RepositoryError;

// Listed in the order of the enumerators; keep the two in step.
constexpr std::array<std::string_view, 3> kChoiceNames = {"current", "incoming", "custom"};

}  // namespace

std::expected<ConflictResolutionChoice, std::string> conflict_resolution_choice_from_json(
    const Json& value) {
  return support::json::unit_variant<ConflictResolutionChoice>(value, kChoiceNames);
}

std::expected<DeleteModifyPlan, RepositoryError> delete_modify_resolution_file(
    ConflictResolutionChoice choice, const std::optional<undo_actions::BlobSnapshot>& current,
    const std::optional<undo_actions::BlobSnapshot>& incoming) {
  using enum ConflictResolutionChoice;
  // Both sides present, or both absent, is no delete/modify conflict.
  if (current.has_value() == incoming.has_value()) return ReplaceBlock{};
  if (!current) {
    switch (choice) {
      // The current side deleted the file, so choosing it means removing the file.
      case Current: return RemoveFile{};
      case Incoming: return WriteStage{*incoming};
      case Custom: break;
    }
    return std::unexpected(RepositoryError::refused(
        "this modify/delete conflict must keep the incoming file or remove it"));
  }
  switch (choice) {
    case Current: return WriteStage{*current};
    case Incoming: return RemoveFile{};
    case Custom: break;
  }
  return std::unexpected(RepositoryError::refused(
      "this delete/modify conflict must keep the existing file or remove it"));
}

std::expected<std::string, RepositoryError> replace_conflict_block(
    std::string_view text, std::size_t index, ConflictResolutionChoice choice,
    const std::optional<std::string>& custom_content) {
  // The index counts complete blocks in this text, so resolving one block renumbers those after
  // it.
  const auto blocks = parse_conflict_blocks(text, std::nullopt, {});
  if (index >= blocks.size()) {
    return std::unexpected(RepositoryError::refused("selected conflict no longer exists"));
  }
  const auto& block = blocks[index];
  std::string_view replacement;
  switch (choice) {
    case ConflictResolutionChoice::Current: replacement = block.current; break;
    case ConflictResolutionChoice::Incoming: replacement = block.incoming; break;
    case ConflictResolutionChoice::Custom:
      // Custom without text leaves the replacement empty, which deletes the block.
      if (custom_content) replacement = *custom_content;
      break;
  }
  const auto lines = support::lines_with_endings(text);
  std::string result;
  result.reserve(text.size());
  for (std::size_t line = 0; line + 1 < block.start_line; ++line) result.append(lines[line]);
  result.append(replacement);
  const bool more_lines = lines.size() > block.end_line;
  // Without this newline, custom text such as "x" would run into the line after the block. At the
  // end of the file none is added.
  if (!replacement.empty() && !replacement.ends_with('\n') && more_lines) result.push_back('\n');
  // end_line counts from 1, so as an index it is already the first line after the closing marker:
  // 6 is the seventh line.
  for (std::size_t line = block.end_line; line < lines.size(); ++line) result.append(lines[line]);
  return result;
}

}  // namespace quorvanta::working_tree::conflict
