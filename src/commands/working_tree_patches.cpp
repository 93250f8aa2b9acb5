// The review pane's per-file working-tree commands: the file's diff, staging
// a hunk or a line, and the inline line edits.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/areas.hpp"
#include "commands/argument_decoding.hpp"
#include "commands/file_path_argument.hpp"
#include "commands/frame.hpp"
#include "commands/registry.hpp"
#include "commit_details/patch_records.hpp"
#include "support/json_enum.hpp"
#include "support/json_record.hpp"
#include "working_tree/file_patch.hpp"
#include "working_tree/hunk_staging.hpp"
#include "working_tree/line_edits.hpp"
#include "working_tree/line_staging.hpp"

namespace quorvanta::commands {
namespace {

namespace patch = working_tree::patch;
using Text = std::optional<std::string>;
using LineNumber = std::optional<std::uint64_t>;

using support::json::describe_value;
using support::json::invalid_type;
using support::json::record_values;

// Decodes the small JSON records that describe lines, hunk actions and whitespace modes, and
// registers the patch commands that use them. The argument structs wrap types of the patch modules
// and supply from_json, so malformed input yields an error text before a handler runs. The record
// decoders share text_field and line_number_field, which check one value each. Handlers then
// unwrap the decoded value and call one patch function inside run_blocking.
std::expected<std::string, std::string> text_field(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// A line number: null for none, else an unsigned 64-bit integer.
std::expected<LineNumber, std::string> line_number_field(const Json& value) {
  // Null is a success that holds an empty LineNumber, which callers must keep apart from the error
  // case. So the result has two layers: first whether decoding worked, then whether there is a
  // number.
  if (value.is_null()) return LineNumber{};
  // is_number_integer is also true for unsigned values, so those are excluded before reading as
  // int64, where a very large one would not fit. A value of -3 is an integer, not unsigned and
  // below zero, so it gets the "invalid value" error; a string such as "3" skips this branch and
  // ends in the type error below.
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
    return std::unexpected(fmt::format("invalid value: {}, expected u64", describe_value(value)));
  }
  if (auto number = support::json::as_unsigned<std::uint64_t>(value)) return LineNumber(*number);
  return std::unexpected(invalid_type(value, "u64"));
}

// Reads a whitespace mode from its name. An unknown string and a value that is no string get
// different errors, so the caller can tell a misspelt mode from a wrong type. The names listed in
// the error text are written out by hand and must be kept in step with patch_whitespace_from_name.
struct WhitespaceArgument {
  commit_details::patch::PatchWhitespace value;
  static std::expected<WhitespaceArgument, std::string> from_json(const Json& json) {
    if (json.is_string()) {
      if (auto mode = commit_details::patch::patch_whitespace_from_name(json.get<std::string>())) {
        return WhitespaceArgument{*mode};
      }
      return std::unexpected(fmt::format(
          "unknown variant `{}`, expected one of `show`, `ignoreChanges`, `ignoreAll`",
          json.get<std::string>()));
    }
    return std::unexpected(invalid_type(json, "enum PatchWhitespace"));
  }
};

// Declaration order of WorkingTreeHunkAction.
constexpr std::array<std::string_view, 3> kHunkActionNames = {"stage", "unstage", "discard"};

// The name table is passed without its enumerators, so the position in it has to carry the match:
// "unstage" is at index 1 and must be the second enumerator. Adding or reordering an action means
// changing the table too.
struct HunkActionArgument {
  patch::WorkingTreeHunkAction value;
  static std::expected<HunkActionArgument, std::string> from_json(const Json& json) {
    auto action = support::json::unit_variant<patch::WorkingTreeHunkAction>(json, kHunkActionNames);
    if (!action) return std::unexpected(std::move(action.error()));
    return HunkActionArgument{*action};
  }
};

// Reads a patch line from four values, in the order of the name list, and stops at the first one
// that fails, so one error is reported even when several fields are wrong.
struct PatchLineArgument {
  patch::WorkingTreePatchLineSelection value;
  static std::expected<PatchLineArgument, std::string> from_json(const Json& json) {
    // The indexes used below follow this name list, so the two must change together. The last
    // argument equals the number of text fields that come before the line numbers: 2 here, 1 for
    // the editable line and 0 for the move target.
    auto values = record_values(json, "WorkingTreePatchLineSelection",
                                {"kind", "content", "oldLine", "newLine"}, 2);
    if (!values) return std::unexpected(std::move(values.error()));
    auto kind = text_field((*values)[0]);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto content = text_field((*values)[1]);
    if (!content) return std::unexpected(std::move(content.error()));
    auto old_line = line_number_field((*values)[2]);
    if (!old_line) return std::unexpected(std::move(old_line.error()));
    auto new_line = line_number_field((*values)[3]);
    if (!new_line) return std::unexpected(std::move(new_line.error()));
    // The inner braces fill the selection by position: kind, content, old line, new line. With
    // oldLine null and newLine 12, the third member is empty and the fourth holds 12. The line
    // numbers are dereferenced once, which removes the error layer and leaves the optional.
    return PatchLineArgument{{std::move(*kind), std::move(*content), *old_line, *new_line}};
  }
};

// A shorter form of the patch line, with no content and no old line: an edit addresses a line by
// its kind and its number on the new side.
struct EditableLineArgument {
  patch::WorkingTreeEditableLineSelection value;
  static std::expected<EditableLineArgument, std::string> from_json(const Json& json) {
    auto values = record_values(json, "WorkingTreeEditableLineSelection", {"kind", "newLine"}, 1);
    if (!values) return std::unexpected(std::move(values.error()));
    auto kind = text_field((*values)[0]);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto new_line = line_number_field((*values)[1]);
    if (!new_line) return std::unexpected(std::move(new_line.error()));
    return EditableLineArgument{{std::move(*kind), *new_line}};
  }
};

// Holds the bare optional line number, since the move function takes that and not a selection
// struct. A null newLine decodes successfully and reaches the move as an empty optional.
struct MoveTargetArgument {
  LineNumber new_line;
  static std::expected<MoveTargetArgument, std::string> from_json(const Json& json) {
    auto values = record_values(json, "WorkingTreeMoveTargetLine", {"newLine"}, 0);
    if (!values) return std::unexpected(std::move(values.error()));
    auto new_line = line_number_field((*values)[0]);
    if (!new_line) return std::unexpected(std::move(new_line.error()));
    return MoveTargetArgument{*new_line};
  }
};

}  // namespace

// The names after each handler must follow its parameter order. The lambdas borrow the handler's
// parameters by reference, so run_blocking has to be done with them before the handler returns.
void register_working_tree_patch_commands(CommandRegistry& registry) {
  registry.add(
      "query_working_tree_file_patch",
      [](std::string path, FilePathArgument file_path, bool staged, WhitespaceArgument whitespace,
         std::optional<std::uint32_t> context_lines, std::uint64_t generation) {
        return run_blocking([&] {
          return patch::query_working_tree_file_patch(path, file_path.bytes, staged, whitespace.value,
                                                      context_lines, generation);
        });
      },
      "path", "filePath", "staged", "whitespace", "contextLines", "generation");
  // A hunk is addressed by its index, which has meaning only for one particular diff. The optional
  // expectedFingerprint goes along with it so that the diff the caller looked at can be
  // identified.
  registry.add(
      "apply_working_tree_hunk",
      [](std::string path, FilePathArgument file_path, bool staged, std::uint64_t hunk_index,
         HunkActionArgument action, Text expected_fingerprint) {
        return run_blocking([&] {
          return patch::apply_working_tree_hunk(path, file_path.bytes, staged, hunk_index, action.value,
                                                expected_fingerprint);
        });
      },
      "path", "filePath", "staged", "hunkIndex", "action", "expectedFingerprint");
  // Unlike a hunk, a line is addressed by its kind, content and numbers, so this command takes no
  // index and no fingerprint.
  registry.add(
      "apply_working_tree_line",
      [](std::string path, FilePathArgument file_path, bool staged, PatchLineArgument line,
         HunkActionArgument action) {
        return run_blocking([&] {
          return patch::apply_working_tree_line(path, file_path.bytes, staged, line.value, action.value);
        });
      },
      "path", "filePath", "staged", "line", "action");
  registry.add(
      "edit_working_tree_line",
      [](std::string path, FilePathArgument file_path, bool staged, EditableLineArgument line,
         std::string new_content) {
        return run_blocking([&] {
          return patch::edit_working_tree_line(path, file_path.bytes, staged, line.value, new_content);
        });
      },
      "path", "filePath", "staged", "line", "newContent");
  // The caller supplies the full text of both halves; no column is sent, so this layer never works
  // out where the line is cut.
  registry.add(
      "split_working_tree_line",
      [](std::string path, FilePathArgument file_path, bool staged, EditableLineArgument line,
         std::string left_content, std::string right_content) {
        return run_blocking([&] {
          return patch::split_working_tree_line(path, file_path.bytes, staged, line.value, left_content,
                                                right_content);
        });
      },
      "path", "filePath", "staged", "line", "leftContent", "rightContent");
  // Merging with the previous and with the next line take identical arguments, so the command name
  // alone decides the direction. The merged text comes from the caller as newContent.
  registry.add(
      "merge_working_tree_line_with_previous",
      [](std::string path, FilePathArgument file_path, bool staged, EditableLineArgument line,
         std::string new_content) {
        return run_blocking([&] {
          return patch::merge_working_tree_line_with_previous(path, file_path.bytes, staged, line.value,
                                                              new_content);
        });
      },
      "path", "filePath", "staged", "line", "newContent");
  registry.add(
      "merge_working_tree_line_with_next",
      [](std::string path, FilePathArgument file_path, bool staged, EditableLineArgument line,
         std::string new_content) {
        return run_blocking([&] {
          return patch::merge_working_tree_line_with_next(path, file_path.bytes, staged, line.value,
                                                          new_content);
        });
      },
      "path", "filePath", "staged", "line", "newContent");
  // Line is the one to move and targetLine is where it goes relative to. Placement is passed on as
  // plain text without a check here, so an unknown word is not caught by the argument decoding.
  registry.add(
      "move_working_tree_line",
      [](std::string path, FilePathArgument file_path, bool staged, EditableLineArgument line,
         MoveTargetArgument target_line, std::string placement) {
        return run_blocking([&] {
          return patch::move_working_tree_line(path, file_path.bytes, staged, line.value,
                                               target_line.new_line, placement);
        });
      },
      "path", "filePath", "staged", "line", "targetLine", "placement");
}

}  // namespace quorvanta::commands
