#pragma once
// The answer of a file patch, shared by every view that shows one file's diff
// (commits, comparisons, the working tree, stashes), and the white-space mode
// those views take as an argument.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/line_blame.hpp"
#include "commit_details/patch_lines.hpp"
#include "support/json.hpp"

namespace quorvanta::commit_details::patch {

enum class PatchWhitespace { Show, IgnoreChanges, IgnoreAll };

// The three names the interface uses ("show", "ignoreChanges", "ignoreAll").
std::optional<PatchWhitespace> patch_whitespace_from_name(std::string_view name);

// The sizes in bytes of the two sides of a diff that was too large to
// compare line by line; a side that does not exist has none.
struct ComparedSizes {
  std::optional<std::uint64_t> old_size;
  std::optional<std::uint64_t> new_size;
  friend bool operator==(const ComparedSizes&, const ComparedSizes&) = default;
};

struct CommitFilePatch {
  std::string commit;                 // the new side
  std::optional<std::string> parent;  // the old side
  std::string path;
  std::optional<std::string> old_path;
  bool binary = false;
  bool truncated = false;
  std::uint64_t byte_count = 0;
  std::vector<PatchLine> lines;
  std::vector<LineBlame> line_blame;
  std::optional<std::string> old_content;
  std::optional<std::string> new_content;
  bool content_truncated = false;
  // What the patch lacks, as the window says it above the patch; written
  // only when there is something to say.
  std::vector<std::string> notes;
  // Set when the diff is binary only because a side is too large to
  // compare; written only then.
  std::optional<ComparedSizes> too_large;
};

struct CommitFilePatchPayload {
  std::uint64_t generation = 0;
  CommitFilePatch patch;
};

void to_json(Json& json, const CommitFilePatch& patch);
void to_json(Json& json, const CommitFilePatchPayload& payload);

}  // namespace quorvanta::commit_details::patch
