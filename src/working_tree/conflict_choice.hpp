#pragma once
// What resolving one conflict does to a file's content: which side of a
// conflict block replaces it, and for a delete/modify conflict whether the
// file is kept or removed. Pure functions; conflict_apply writes the result.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "repository/repository_error.hpp"
#include "support/json.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::working_tree::conflict {

enum class ConflictResolutionChoice { Current, Incoming, Custom };

// The command-argument form: "current", "incoming" or "custom", or an object
// whose single key is one of them and whose value is null.
std::expected<ConflictResolutionChoice, std::string> conflict_resolution_choice_from_json(
    const Json& value);

// The delete/modify plan: not such a conflict (replace a block instead),
// remove the file, or write one stage's blob (bytes and mode) as the file.
struct ReplaceBlock {};
struct RemoveFile {};
struct WriteStage {
  undo_actions::BlobSnapshot blob;
};
using DeleteModifyPlan = std::variant<ReplaceBlock, RemoveFile, WriteStage>;

// `current` and `incoming` are stages 2 and 3 of the file, absent when the
// side deleted it.
std::expected<DeleteModifyPlan, repository::RepositoryError> delete_modify_resolution_file(
    ConflictResolutionChoice choice, const std::optional<undo_actions::BlobSnapshot>& current,
    const std::optional<undo_actions::BlobSnapshot>& incoming);

// The file's bytes with block `index` replaced by its chosen side (or by the
// custom text); every other byte stays as it was.
std::expected<std::string, repository::RepositoryError> replace_conflict_block(
    std::string_view text, std::size_t index, ConflictResolutionChoice choice,
    const std::optional<std::string>& custom_content);

}  // namespace quorvanta::working_tree::conflict
