/*
 * Writes the files tab's records as JSON objects with camelCase keys, which readers of the JSON
 * depend on.
 */
#include "hosting/pr_files/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting::pr_files {

using hosting::detail::record;

Json to_json(const PrFile& file) {
  return record({
      {"path", file.path},
      {"oldPath", file.old_path},
      {"status", file.status},
      {"additions", file.additions},
      {"deletions", file.deletions},
      {"patch", file.patch},
      {"patchAvailable", file.patch_available},
      {"patchComplete", file.patch_complete},
      {"unavailableReason", file.unavailable_reason},
  });
}

// totalCount is the count GitHub reported, so it exceeds the length of `files` when `complete` is
// false.
Json to_json(const PrFiles& files) {
  return record({
      {"headSha", files.head_sha},
      {"baseSha", files.base_sha},
      {"files", files.files},
      {"totalCount", files.total_count},
      {"complete", files.complete},
  });
}

}  // namespace quorvanta::hosting::pr_files
