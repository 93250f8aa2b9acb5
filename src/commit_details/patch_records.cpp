/*
 * Reads the white-space mode from its name and writes a file patch, alone or in its payload, as
 * JSON. Absent texts such as `parent` become null, while `notes` and `tooLarge` are left out when
 * there is nothing to tell, so a reader has to handle both a null and a missing key.
 */
#include "commit_details/patch_records.hpp"

namespace quorvanta::commit_details::patch {

// The match is exact, case included; an unknown name gives none, and the caller decides what that
// means.
std::optional<PatchWhitespace> patch_whitespace_from_name(std::string_view name) {
  if (name == "show") return PatchWhitespace::Show;
  if (name == "ignoreChanges") return PatchWhitespace::IgnoreChanges;
  if (name == "ignoreAll") return PatchWhitespace::IgnoreAll;
  return std::nullopt;
}

void to_json(Json& json, const CommitFilePatch& patch) {
  const auto optional = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  json = Json::object();
  json["commit"] = patch.commit;
  json["parent"] = optional(patch.parent);
  json["path"] = patch.path;
  json["oldPath"] = optional(patch.old_path);
  json["binary"] = patch.binary;
  json["truncated"] = patch.truncated;
  json["byteCount"] = patch.byte_count;
  json["lines"] = patch.lines;
  json["lineBlame"] = patch.line_blame;
  json["oldContent"] = optional(patch.old_content);
  json["newContent"] = optional(patch.new_content);
  json["contentTruncated"] = patch.content_truncated;
  if (!patch.notes.empty()) json["notes"] = patch.notes;
  if (patch.too_large) {
    // The sizes are independent: a file that exists only on the new side has a null `oldSize`
    // beside a number in `newSize`.
    json["tooLarge"] = {{"oldSize", patch.too_large->old_size ? Json(*patch.too_large->old_size)
                                                              : Json(nullptr)},
                        {"newSize", patch.too_large->new_size ? Json(*patch.too_large->new_size)
                                                              : Json(nullptr)}};
  }
}

void to_json(Json& json, const CommitFilePatchPayload& payload) {
  json = Json::object();
  json["contractVersion"] = 1;
  json["generation"] = payload.generation;
  // The overload above writes the nested patch.
  json["patch"] = payload.patch;
}

}  // namespace quorvanta::commit_details::patch
