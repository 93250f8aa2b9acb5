// Readers of the listings the tags on a commit are read from.

#include "remote_actions/output_fields.hpp"
#include "remote_actions/tags_on_commit.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::remote_actions {

// Returns every tag or an error, never a shortened list. Tags keep the order of the listing, so
// the plan's sorting by name rests on Git's default order.
Result<std::vector<TagPushTarget>> parse_tags_on_commit(
    std::string_view listing, const std::function<Result<void>(std::string_view)>& check_name) {
  std::vector<TagPushTarget> tags;
  for (const auto line : output_lines(listing)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) {
      return std::unexpected(git_failure("Git returned an invalid tag target"));
    }
    const auto name = line.substr(0, tab);
    const auto object = line.substr(tab + 1);
    // The size is tested before the tag is added: the 100th is accepted and a 101st line fails the
    // call.
    if (name.empty() || !support::revision_text::is_object_id(object) ||
        tags.size() == kMaxTagsOnCommit) {
      return std::unexpected(git_failure("Git returned invalid or too many tags on this commit"));
    }
    if (auto valid = check_name(name); !valid) return std::unexpected(std::move(valid.error()));
    tags.push_back({std::string(name), std::string(object)});
  }
  return tags;
}

// The columns come the other way round than in the commit listing: object first, then the full
// reference name. Asked tags the destination lacks are absent from the map, which the caller takes
// as missing.
Result<std::unordered_map<std::string, std::string>> parse_destination_tags(
    std::string_view listing, const std::unordered_set<std::string>& asked) {
  constexpr std::string_view kTagPrefix = "refs/tags/";
  std::unordered_map<std::string, std::string> held;
  for (const auto line : output_lines(listing)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) {
      return std::unexpected(git_failure("Git returned an invalid remote tag target."));
    }
    const auto object = line.substr(0, tab);
    const auto reference = line.substr(tab + 1);
    // The prefix test comes first because the cut after it relies on the prefix being there.
    if (!reference.starts_with(kTagPrefix) ||
        !asked.contains(std::string(reference.substr(kTagPrefix.size())))) {
      return std::unexpected(git_failure("Git returned an unexpected remote tag name."));
    }
    // Insertion fails for a name already held, so a tag listed twice is refused even with the same
    // object.
    if (!support::revision_text::is_object_id(object) ||
        !held.emplace(reference.substr(kTagPrefix.size()), object).second) {
      return std::unexpected(git_failure("Git returned invalid or duplicate remote tags."));
    }
  }
  return held;
}

}  // namespace quorvanta::remote_actions
