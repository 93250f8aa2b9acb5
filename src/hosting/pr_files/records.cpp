#include "hosting/pr_files/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting::pr_files {

using hosting::detail::list;
using hosting::detail::or_null;

Json to_json(const PrFile& file) {
  Json patch = Json::array();
  for (const auto& line : file.patch) patch.push_back(Json(line));
  Json json = Json::object();
  json["path"] = file.path;
  json["oldPath"] = or_null(file.old_path);
  json["status"] = file.status;
  json["additions"] = file.additions;
  json["deletions"] = file.deletions;
  json["patch"] = std::move(patch);
  json["patchAvailable"] = file.patch_available;
  json["patchComplete"] = file.patch_complete;
  json["unavailableReason"] = or_null(file.unavailable_reason);
  return json;
}

Json to_json(const PrFiles& files) {
  Json json = Json::object();
  json["headSha"] = files.head_sha;
  json["baseSha"] = files.base_sha;
  json["files"] = list(files.files);
  json["totalCount"] = files.total_count;
  json["complete"] = files.complete;
  return json;
}

}  // namespace quorvanta::hosting::pr_files
