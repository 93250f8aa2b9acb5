/*
 * Builds the record of one working-tree path from Git's status codes and turns records and whole
 * answers into JSON. The builders set the flags that the rest of the status code relies on, such
 * as which diffs to run. Writing a full answer converts each entry in turn, while an unchanged
 * answer is cut down to its fingerprint and two numbers. The same JSON also feeds the fingerprint
 * digest, so a change to its fields changes the fingerprints.
 */
#include "working_tree/status_entry.hpp"

#include "support/base64.hpp"
#include "support/utf8.hpp"

namespace quorvanta::working_tree::status {
namespace {

// An absent value becomes null, so the key is still present in the object.
Json optional_json(const auto& value) { return value ? Json(*value) : Json(nullptr); }

// For "M." position 0 gives "M" and position 1 gives nothing; a code too short for the position
// also gives nothing.
std::optional<std::string> status_letter(std::string_view xy, std::size_t position) {
  if (xy.size() <= position) return std::nullopt;
  const char letter = xy[position];
  if (letter == '.' || letter == ' ') return std::nullopt;
  return std::string(1, letter);
}

}  // namespace

void to_json(Json& json, const WorkingTreeEntry& entry) {
  json = Json::object();
  // Paths hold Git's bytes. One that is not UTF-8 reads with U+FFFD and
  // travels as its bytes too (see commands::FilePathArgument): the page sends
  // that form back.
  const bool readable = support::utf8::is_valid(entry.path);
  json["path"] = readable ? entry.path : support::utf8::decode_lossy(entry.path);
  json["pathBytes"] = readable ? Json(nullptr) : Json(support::base64::encode(entry.path));
  // The old path has no byte form beside it, so one that is not UTF-8 arrives only in its lossy
  // reading.
  json["oldPath"] = entry.old_path ? Json(support::utf8::decode_lossy(*entry.old_path)) : Json(nullptr);
  json["indexStatus"] = optional_json(entry.index_status);
  json["worktreeStatus"] = optional_json(entry.worktree_status);
  json["staged"] = entry.staged;
  json["unstaged"] = entry.unstaged;
  json["untracked"] = entry.untracked;
  json["conflicted"] = entry.conflicted;
  json["ignored"] = entry.ignored;
  json["submodule"] = entry.submodule;
  json["stagedAdditions"] = optional_json(entry.staged_additions);
  json["stagedDeletions"] = optional_json(entry.staged_deletions);
  json["unstagedAdditions"] = optional_json(entry.unstaged_additions);
  json["unstagedDeletions"] = optional_json(entry.unstaged_deletions);
}

std::expected<Json, std::string> write_json(const WorkingTreeStatusPayload& payload) {
  // Returning before the repository is written means this short form cannot fail on its path.
  if (payload.unchanged) {
    Json json = Json::object();
    json["contractVersion"] = payload.contract_version;
    json["generation"] = payload.generation;
    json["fingerprint"] = payload.fingerprint;
    json["unchanged"] = true;
    return json;
  }
  auto repository = repository::write_json(payload.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json json = Json::object();
  json["contractVersion"] = payload.contract_version;
  json["generation"] = payload.generation;
  json["repository"] = std::move(*repository);
  json["entries"] = payload.entries;
  // Set up front so that an empty list is sent as an empty array rather than as a missing key.
  json["withoutCleanFilter"] = Json::array();
  for (const auto& path : payload.without_clean_filter) {
    json["withoutCleanFilter"].push_back(support::utf8::decode_lossy(path));
  }
  if (!payload.fingerprint.empty()) json["fingerprint"] = payload.fingerprint;
  return json;
}

WorkingTreeEntry untracked_entry(std::string path) {
  WorkingTreeEntry entry;
  entry.path = std::move(path);
  entry.untracked = true;
  return entry;
}

WorkingTreeEntry ignored_entry(std::string path) {
  WorkingTreeEntry entry;
  entry.path = std::move(path);
  entry.ignored = true;
  return entry;
}

// A conflicted path keeps its letters but counts as neither staged nor unstaged: "UU" sets only
// the conflicted flag, while "R." without a conflict sets staged alone. An empty submodule field
// means no submodule.
WorkingTreeEntry tracked_entry(std::string path, std::optional<std::string> old_path,
                               std::string_view xy, std::string_view submodule_field,
                               bool conflicted) {
  WorkingTreeEntry entry;
  entry.path = std::move(path);
  entry.old_path = std::move(old_path);
  entry.index_status = status_letter(xy, 0);
  entry.worktree_status = status_letter(xy, 1);
  entry.staged = !conflicted && entry.index_status.has_value();
  entry.unstaged = !conflicted && entry.worktree_status.has_value();
  entry.conflicted = conflicted;
  entry.submodule = !submodule_field.empty() && submodule_field.front() == 'S';
  return entry;
}

}  // namespace quorvanta::working_tree::status
