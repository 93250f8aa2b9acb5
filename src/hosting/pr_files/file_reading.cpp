/*
 * Checks GitHub's REST answers field by field and turns them into the identity and file records.
 * validate_identity proves that an answer is about the requested pull request and head, and yields
 * the base commit and file count. parse_file reads one changed file and leaves its patch to
 * read_patch, which either parses the text or notes why none is shown. A malformed field is an
 * error that ends the read, while an absent or oversized patch only marks its own file.
 */
#include "hosting/pr_files/file_reading.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "hosting/response_fields.hpp"
#include "support/ascii.hpp"
#include "support/failure.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::hosting::pr_files {
namespace {

namespace patch = commit_details::patch;

// In bytes, for one file's patch; a patch of exactly this size is still shown.
constexpr std::uint64_t kPatchLimit = 524'288;
// In parsed lines, applied after the byte limits, because many short lines can fit within them.
constexpr std::size_t kLineLimit = 10'000;
constexpr std::array<std::string_view, 7> kStatuses = {
    "added", "removed", "modified", "renamed", "copied", "changed", "unchanged"};

constexpr std::string_view kNoTextPatch =
    "GitHub did not provide a text patch. This file may be binary, empty, or too large; open "
    "GitHub to review it.";
constexpr std::string_view kOverLimit =
    "This patch exceeds the in-app preview limit. Open GitHub to review it.";

using support::failure;

void without_patch(PrFile& file, std::string_view reason) {
  file.patch_available = false;
  file.patch_complete = false;
  file.unavailable_reason = std::string(reason);
}

// Expects the file's additions and deletions to be set already, since they decide whether the
// patch counts as complete.
void with_patch(PrFile& file, std::string_view text) {
  file.patch = patch::parse_patch_lines(text);
  const auto count = [&](patch::PatchLineKind kind) {
    return static_cast<std::uint64_t>(
        std::ranges::count(file.patch, kind, &patch::PatchLine::kind));
  };
  file.patch_available = true;
  // GitHub's own counts are the measure: with 3 additions reported and only 2 addition lines
  // parsed, the patch is shown but marked incomplete. This must come before the cut below, which
  // would remove lines from the count.
  file.patch_complete = count(patch::PatchLineKind::Addition) == file.additions &&
                        count(patch::PatchLineKind::Deletion) == file.deletions;
  // A patch of 12,000 lines keeps its first 10,000 and is marked incomplete even when the counts
  // agreed.
  if (file.patch.size() > kLineLimit) {
    file.patch.resize(kLineLimit);
    file.patch_complete = false;
  }
}

std::expected<void, std::string> read_patch(const Json& element, PrFile& file,
                                            std::uint64_t& budget) {
  const Json* text = member(element, "patch");
  if (text == nullptr || text->is_null()) {
    without_patch(file, kNoTextPatch);
    return {};
  }
  if (!text->is_string()) return failure("GitHub returned an unexpected file patch.");
  const auto& bytes = text->get_ref<const std::string&>();
  // Either limit withholds the whole patch, not just its tail. Nothing is charged then, so a
  // smaller patch later in the list can still fit. Four patches of 524,288 bytes use up a budget
  // of 2,097,152.
  if (bytes.size() > kPatchLimit || bytes.size() > budget) {
    without_patch(file, kOverLimit);
    return {};
  }
  budget -= bytes.size();
  with_patch(file, bytes);
  return {};
}

}  // namespace

std::expected<std::string, std::string> oid(const Json& value, std::string_view pointer) {
  const Json* found = nullptr;
  // The JSON library throws on a malformed pointer; that ends in the same "missing" message as an
  // absent value.
  try {
    const Json::json_pointer path{std::string(pointer)};
    if (value.contains(path)) found = &value.at(path);
  } catch (const Json::exception&) {
    found = nullptr;
  }
  if (found == nullptr || !found->is_string()) {
    return failure("GitHub response was missing a pull request commit.");
  }
  auto text = found->get<std::string>();
  if (!support::revision_text::is_object_id(text)) {
    return failure("GitHub returned an unexpected pull request commit.");
  }
  return text;
}

std::expected<PullRequestIdentity, std::string> validate_identity(const Json& pull,
                                                                  std::string_view slug,
                                                                  std::uint64_t number,
                                                                  std::string_view head_sha) {
  constexpr std::string_view kUnexpectedIdentity =
      "GitHub returned an unexpected pull request identity.";
  auto answered = required_u64(pull, "number", "pull request");
  if (!answered) return std::unexpected(answered.error());
  if (*answered != number) return failure(kUnexpectedIdentity);
  auto url = required_string(pull, "html_url", "pull request");
  if (!url) return std::unexpected(url.error());
  // The number alone would also fit a pull request of another repository, so the page's URL must
  // name the slug too, in any letter case.
  if (!support::ascii::equals_ignoring_case(
          *url, fmt::format("https://github.com/{}/pull/{}", slug, number))) {
    return failure(kUnexpectedIdentity);
  }
  auto head = oid(pull, "/head/sha");
  if (!head) return std::unexpected(head.error());
  // A moved head is an ordinary event, so its message avoids the words "missing" and "unexpected",
  // which the query takes as signs of an unsupported `gh`.
  if (!support::ascii::equals_ignoring_case(*head, head_sha)) {
    return failure(
        "The pull request changed while loading its files. Refresh its details and try again.");
  }
  auto base = oid(pull, "/base/sha");
  if (!base) return std::unexpected(base.error());
  auto changed_files = required_u64(pull, "changed_files", "pull request");
  if (!changed_files) return std::unexpected(changed_files.error());
  return PullRequestIdentity{std::move(*base), *changed_files};
}

// The caller passes the same `budget` for every file of one read, as it carries what earlier
// patches have left over.
std::expected<PrFile, std::string> parse_file(const Json& element, std::uint64_t& budget) {
  PrFile file;
  auto path = required_string(element, "filename", "changed file");
  if (!path) return std::unexpected(path.error());
  if (path->empty()) return failure("GitHub returned an unexpected empty file path.");
  file.path = std::move(*path);
  auto status = required_string(element, "status", "changed file");
  if (!status) return std::unexpected(status.error());
  if (std::ranges::find(kStatuses, *status) == kStatuses.end()) {
    return failure("GitHub returned an unexpected file status.");
  }
  file.status = std::move(*status);
  if (const Json* previous = member(element, "previous_filename");
      previous != nullptr && !previous->is_null()) {
    if (!previous->is_string()) return failure("GitHub returned an unexpected previous file path.");
    file.old_path = previous->get<std::string>();
  }
  // Only a rename must have a previous path, and an empty one does not count. For the other
  // statuses it may be absent or null.
  if (file.status == "renamed" && (!file.old_path || file.old_path->empty())) {
    return failure("GitHub response was missing the renamed file's previous path.");
  }
  auto additions = required_u64(element, "additions", "changed file");
  if (!additions) return std::unexpected(additions.error());
  file.additions = *additions;
  auto deletions = required_u64(element, "deletions", "changed file");
  if (!deletions) return std::unexpected(deletions.error());
  file.deletions = *deletions;
  // Read last: the patch is compared with the two counts above, and the budget is charged only
  // once the other fields have passed.
  if (auto read = read_patch(element, file, budget); !read) return std::unexpected(read.error());
  return file;
}

}  // namespace quorvanta::hosting::pr_files
