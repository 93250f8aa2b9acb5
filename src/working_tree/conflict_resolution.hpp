#pragma once
// Everything the conflict view shows of one conflicted file: its text, the
// blocks in it, the three index stages, the side labels and how it can be
// resolved. Reads only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "working_tree/conflict_blocks.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree::conflict {

enum class ConflictResolutionState {
  Inline,
  ChooseCurrentOrRemove,
  ChooseIncomingOrRemove,
  ReadyToStage,
  Manual,
  External,
};

struct ConflictResolutionPayload {
  std::uint32_t contract_version = 1;
  std::string path;
  ConflictResolutionState resolution_state = ConflictResolutionState::Manual;
  std::optional<std::string> resolution_reason;
  std::string current_label;
  std::string incoming_label;
  std::optional<std::string> base;
  std::optional<std::string> current;
  std::optional<std::string> incoming;
  std::string worktree;
  std::vector<ConflictBlock> conflicts;
};

void to_json(Json& json, const ConflictResolutionPayload& payload);

std::expected<ConflictResolutionPayload, repository::RepositoryError> query_conflict_resolution(
    const std::string& repository_path, const std::string& file_path);

// Branch tips and MERGE_HEAD ("incoming") by full object name.
std::expected<ReferenceLabels, repository::RepositoryError> conflict_ref_labels(
    const std::filesystem::path& repository);

// The branch name, or "detached " and the first seven characters of the commit.
std::string repository_head_label(const repository::HeadState& head);

// Index stage 1, 2 or 3 of the file; nothing when Git cannot show it.
std::expected<std::optional<std::string>, repository::RepositoryError> git_stage_text(
    const std::filesystem::path& repository, int stage, const std::string& path);

std::pair<ConflictResolutionState, std::optional<std::string>> conflict_resolution_state(
    const status::WorkingTreeEntry& entry, bool binary, std::size_t blocks,
    const std::optional<std::string>& base, const std::optional<std::string>& current,
    const std::optional<std::string>& incoming, bool exists);

}  // namespace quorvanta::working_tree::conflict
