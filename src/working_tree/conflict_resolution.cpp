/*
 * Builds the answer for one conflicted path and turns it into JSON, running Git for refs and index
 * stages and reading the working-tree file from disk. The query finds the path in the status,
 * reads the file, gathers labels by object name and hands text and labels to the block parser. The
 * number of blocks, the stages present and whether the file exists then decide the state. The
 * first step that fails ends the query with its error, and nothing is kept between calls.
 */
#include "working_tree/conflict_resolution.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "git_command/git_command.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"
#include "working_tree/status.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree::conflict {
namespace {

using repository::RepositoryError;

const char* state_name(ConflictResolutionState state) {
  switch (state) {
    case ConflictResolutionState::Inline: return "inline";
    case ConflictResolutionState::ChooseCurrentOrRemove: return "chooseCurrentOrRemove";
    case ConflictResolutionState::ChooseIncomingOrRemove: return "chooseIncomingOrRemove";
    case ConflictResolutionState::ReadyToStage: return "readyToStage";
    case ConflictResolutionState::Manual: return "manual";
    case ConflictResolutionState::External: return "external";
  }
  // Reached only by a value outside the enumerators, since every named case returns above.
  return "manual";
}

Json json_or_null(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

bool has_nul(const std::optional<std::string>& text) {
  return text && text->find('\0') != std::string::npos;
}

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line: "a\r\nb\n" gives "a" and "b", and empty text gives no lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this break, npos + 1 would wrap to 0, remove nothing and loop forever on a last line
    // that has no newline.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

void to_json(Json& json, const ConflictResolutionPayload& payload) {
  json = Json::object();
  json["contractVersion"] = payload.contract_version;
  json["path"] = payload.path;
  json["resolutionState"] = state_name(payload.resolution_state);
  // Null keeps an absent value apart from an empty string, so a missing stage does not read as an
  // empty file.
  json["resolutionReason"] = json_or_null(payload.resolution_reason);
  json["currentLabel"] = payload.current_label;
  json["incomingLabel"] = payload.incoming_label;
  json["base"] = json_or_null(payload.base);
  json["current"] = json_or_null(payload.current);
  json["incoming"] = json_or_null(payload.incoming);
  json["worktree"] = payload.worktree;
  json["conflicts"] = payload.conflicts;
}

std::string repository_head_label(const repository::HeadState& head) {
  if (const auto* detached = std::get_if<repository::DetachedHead>(&head)) {
    return "detached " + detached->commit.substr(0, 7);
  }
  if (const auto* branch = std::get_if<repository::BranchHead>(&head)) return branch->name;
  // std::get throws on any other alternative, so a new kind of head needs its own branch above.
  return std::get<repository::UnbornHead>(head).name;
}

std::expected<ReferenceLabels, RepositoryError> conflict_ref_labels(
    const std::filesystem::path& repository) {
  ReferenceLabels labels;
  auto references = git_command::output_with_env(
      repository,
      {"for-each-ref", "--format=%(objectname) %(refname:short)", "refs/heads", "refs/remotes"},
      {});
  if (!references) return std::unexpected(std::move(references.error()));
  // A nonzero exit from Git is no error here: it just adds no names.
  if (references->status.success()) {
    const auto text = support::utf8::decode_lossy(references->stdout_bytes);
    for (const auto line : lines_of(text)) {
      const auto space = line.find(' ');
      if (space == std::string_view::npos) continue;
      // The first name for a commit stays. Git lists refs by name, so with main and origin/main on
      // one commit, refs/heads comes first and the label is "main".
      labels.try_emplace(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
    }
  }
  auto merge_head =
      git_command::output_with_env(repository, {"rev-parse", "--verify", "MERGE_HEAD"}, {});
  if (!merge_head) return std::unexpected(std::move(merge_head.error()));
  // Outside a merge there is no MERGE_HEAD and this step is skipped. A branch tip already stored
  // for that commit keeps its name over "incoming".
  if (merge_head->status.success()) {
    labels.try_emplace(
        std::string(support::utf8::trim(support::utf8::decode_lossy(merge_head->stdout_bytes))),
        "incoming");
  }
  return labels;
}

std::expected<std::optional<std::string>, RepositoryError> git_stage_text(
    const std::filesystem::path& repository, int stage, const std::string& path) {
  auto output = git_command::output_with_env(
      repository, {"show", ":" + std::to_string(stage) + ":" + path}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  // A path added on both sides has no stage 1, for example, so a failed show means an absent
  // stage. An empty staged file still gives an empty string.
  if (!output->status.success()) return std::nullopt;
  return support::utf8::decode_lossy(output->stdout_bytes);
}

std::pair<ConflictResolutionState, std::optional<std::string>> conflict_resolution_state(
    const status::WorkingTreeEntry& entry, bool binary, std::size_t blocks,
    const std::optional<std::string>& base, const std::optional<std::string>& current,
    const std::optional<std::string>& incoming, bool exists) {
  using enum ConflictResolutionState;
  // The order of the checks matters: submodules and binary content are ruled out before blocks are
  // counted, and blocks win over missing stages.
  if (entry.submodule) {
    return {External, "Submodule conflicts must be resolved with Git or an external merge tool."};
  }
  if (binary || has_nul(base) || has_nul(current) || has_nul(incoming)) {
    return {External,
            "Binary conflicts must be resolved with an external merge tool or by choosing one "
            "side with Git."};
  }
  if (blocks > 0) return {Inline, std::nullopt};
  if (!base && !current && !incoming) {
    return {Manual,
            "This conflict has no text markers for the inline resolver. Choose, remove, or edit "
            "the path outside the inline conflict view, then stage it."};
  }
  // If the incoming side deleted the file, stages 1 and 2 exist without 3, giving
  // ChooseCurrentOrRemove. Once the file is gone from disk too, the result is ReadyToStage.
  if (exists && current && !incoming) return {ChooseCurrentOrRemove, std::nullopt};
  if (exists && incoming && !current) return {ChooseIncomingOrRemove, std::nullopt};
  return {ReadyToStage, std::nullopt};
}

std::expected<ConflictResolutionPayload, RepositoryError> query_conflict_resolution(
    const std::string& repository_path, const std::string& file_path) {
  auto summary = writable_repository(repository_path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (!summary->worktree_path) {
    return std::unexpected(RepositoryError::refused("repository has no working tree"));
  }
  const auto& repository = summary->path;
  auto entries = status::status_entries(repository);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto entry = std::ranges::find(*entries, file_path, &status::WorkingTreeEntry::path);
  if (entry == entries->end()) {
    return std::unexpected(RepositoryError::refused("selected file is no longer conflicted"));
  }

  const auto file = *summary->worktree_path / file_path;
  struct stat status {};
  const bool exists = ::stat(file.c_str(), &status) == 0;
  std::string bytes;
  // A missing file is a normal outcome and leaves the text empty. Other stat failures go on to the
  // read, whose error is reported; errno is looked at only when stat has failed.
  if (exists || errno != ENOENT) {
    auto read = support::files::read_all(file);
    if (!read) return std::unexpected(RepositoryError::refused(read.error()));
    bytes = std::move(*read);
  }
  // The search runs on the raw bytes; a binary file passes empty text to the parser and the
  // payload.
  const bool binary = bytes.find('\0') != std::string::npos;
  const std::string text = binary ? std::string() : support::utf8::decode_lossy(bytes);

  const auto head_label = repository_head_label(summary->head);
  auto labels = conflict_ref_labels(repository);
  if (!labels) return std::unexpected(std::move(labels.error()));
  auto blocks = parse_conflict_blocks(text, head_label, *labels);

  std::optional<std::string> stages[3];
  for (int stage = 1; stage <= 3; ++stage) {
    auto read = git_stage_text(repository, stage, file_path);
    if (!read) return std::unexpected(std::move(read.error()));
    stages[stage - 1] = std::move(*read);
  }
  // Must run before the stages and blocks are moved into the payload below.
  auto [state, reason] =
      conflict_resolution_state(*entry, binary, blocks.size(), stages[0], stages[1], stages[2], exists);

  ConflictResolutionPayload payload;
  payload.path = file_path;
  payload.resolution_state = state;
  payload.resolution_reason = std::move(reason);
  // With several blocks, the first one names both sides. These labels must be read before the
  // blocks are moved.
  payload.current_label = blocks.empty() ? head_label : blocks.front().current_label;
  payload.incoming_label = blocks.empty() ? "Incoming branch" : blocks.front().incoming_label;
  payload.base = std::move(stages[0]);
  payload.current = std::move(stages[1]);
  payload.incoming = std::move(stages[2]);
  payload.worktree = text;
  payload.conflicts = std::move(blocks);
  return payload;
}

}  // namespace quorvanta::working_tree::conflict
