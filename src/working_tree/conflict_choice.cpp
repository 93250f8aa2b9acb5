#include "working_tree/conflict_choice.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "working_tree/conflict_blocks.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

using repository::RepositoryError;

constexpr std::array<std::string_view, 3> kChoiceNames = {"current", "incoming", "custom"};

std::expected<ConflictResolutionChoice, std::string> choice_named(std::string_view name) {
  for (std::size_t index = 0; index < kChoiceNames.size(); ++index) {
    if (kChoiceNames[index] == name) return static_cast<ConflictResolutionChoice>(index);
  }
  return std::unexpected(fmt::format(
      "unknown variant `{}`, expected one of `current`, `incoming`, `custom`", name));
}

// How a JSON value is named when it is not what was expected.
std::string unexpected_kind(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return fmt::format("boolean `{}`", value.get<bool>());
  if (value.is_number_unsigned()) return fmt::format("integer `{}`", value.get<std::uint64_t>());
  if (value.is_number_integer()) return fmt::format("integer `{}`", value.get<std::int64_t>());
  if (value.is_number_float()) return fmt::format("floating point `{}`", value.get<double>());
  if (value.is_string()) return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
  if (value.is_array()) return "sequence";
  return "map";
}

std::vector<std::string_view> lines_with_endings(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

}  // namespace

std::expected<ConflictResolutionChoice, std::string> conflict_resolution_choice_from_json(
    const Json& value) {
  if (value.is_string()) return choice_named(value.get_ref<const std::string&>());
  if (!value.is_object()) {
    return std::unexpected(
        fmt::format("invalid type: {}, expected string or map", unexpected_kind(value)));
  }
  if (value.size() != 1) {
    return std::unexpected(std::string("invalid value: map, expected map with a single key"));
  }
  auto choice = choice_named(value.begin().key());
  if (!choice) return choice;
  if (!value.begin().value().is_null()) {
    return std::unexpected(
        fmt::format("invalid type: {}, expected unit", unexpected_kind(value.begin().value())));
  }
  return choice;
}

std::expected<DeleteModifyPlan, RepositoryError> delete_modify_resolution_file(
    ConflictResolutionChoice choice, const std::optional<undo_actions::BlobSnapshot>& current,
    const std::optional<undo_actions::BlobSnapshot>& incoming) {
  using enum ConflictResolutionChoice;
  if (current.has_value() == incoming.has_value()) return ReplaceBlock{};
  if (!current) {
    switch (choice) {
      case Current: return RemoveFile{};
      case Incoming: return WriteStage{*incoming};
      case Custom: break;
    }
    return std::unexpected(RepositoryError::git_failed(
        "this modify/delete conflict must keep the incoming file or remove it"));
  }
  switch (choice) {
    case Current: return WriteStage{*current};
    case Incoming: return RemoveFile{};
    case Custom: break;
  }
  return std::unexpected(RepositoryError::git_failed(
      "this delete/modify conflict must keep the existing file or remove it"));
}

std::expected<std::string, RepositoryError> replace_conflict_block(
    std::string_view text, std::size_t index, ConflictResolutionChoice choice,
    const std::optional<std::string>& custom_content) {
  const auto blocks = parse_conflict_blocks(text, std::nullopt, {});
  if (index >= blocks.size()) {
    return std::unexpected(RepositoryError::git_failed("selected conflict no longer exists"));
  }
  const auto& block = blocks[index];
  std::string_view replacement;
  switch (choice) {
    case ConflictResolutionChoice::Current: replacement = block.current; break;
    case ConflictResolutionChoice::Incoming: replacement = block.incoming; break;
    case ConflictResolutionChoice::Custom:
      if (custom_content) replacement = *custom_content;
      break;
  }
  const auto lines = lines_with_endings(text);
  std::string result;
  result.reserve(text.size());
  for (std::size_t line = 0; line + 1 < block.start_line; ++line) result.append(lines[line]);
  result.append(replacement);
  const bool more_lines = lines.size() > block.end_line;
  if (!replacement.empty() && !replacement.ends_with('\n') && more_lines) result.push_back('\n');
  for (std::size_t line = block.end_line; line < lines.size(); ++line) result.append(lines[line]);
  return result;
}

}  // namespace quorvanta::working_tree::conflict
