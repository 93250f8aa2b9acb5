/*
 * Lists the tags that point at one commit and pushes to a remote those its push destinations do
 * not all hold. The query produces a plan, which the caller later hands back to the push. The push
 * runs the query again and refuses if the tags have changed, then asks each push URL what it holds
 * and pushes only the difference. Both sides are compared by the object the tag reference itself
 * holds, so an annotated tag counts as equal only if the tag object is the same. No state is kept
 * here between query and push beyond the plan.
 */
#include "remote_actions/tags_on_commit.hpp"

#include <fmt/format.h>

#include "branch_actions/checks.hpp"
#include "git_command/git_command.hpp"
#include "references/remote_tags.hpp"
#include "remote_actions/output_fields.hpp"
#include "remote_actions/remote_configuration.hpp"
#include "repository/inspection.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::remote_actions {
namespace {

constexpr std::string_view kPushTagsDetail =
    "Validated local tag objects and pushed the selected commit\u2019s tags individually.";

// The tag lists are compared in order, names and objects alike, so a moved, added or deleted tag
// makes the plan stale. Plans with fewer than two tags are refused as well, even when nothing
// changed.
bool same_tags(const TagsOnCommitPlan& expected, const TagsOnCommitPlan& current) {
  return expected.contract_version == repository::kContractVersion &&
         expected.commit == current.commit && expected.tags == current.tags &&
         current.tags.size() >= 2;
}

}  // namespace

Json write_json(const TagsOnCommitPlan& plan) {
  Json tags = Json::array();
  for (const auto& tag : plan.tags) tags.push_back(write_json(tag));
  Json json = Json::object();
  json["contractVersion"] = plan.contract_version;
  json["commit"] = plan.commit;
  json["tags"] = std::move(tags);
  return json;
}

// The repository summary may fail to serialize; its error is then returned in place of the whole
// result.
std::expected<Json, std::string> write_json(const TagsOnCommitPushResult& result) {
  auto summary = repository::write_json(result.repository);
  if (!summary) return summary;
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["repository"] = std::move(*summary);
  json["output"] = result.output;
  json["pushedTags"] = result.pushed_tags;
  json["skippedTags"] = result.skipped_tags;
  return json;
}

// A commit without tags gives a plan with an empty list, not an error.
Result<TagsOnCommitPlan> query_tags_on_commit(const std::filesystem::path& path,
                                              std::string_view commit) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  if (!support::revision_text::is_object_id(commit)) {
    return std::unexpected(refusal("a full commit ID is required"));
  }
  // Peeling to a commit and comparing with the input rejects other objects: the ID of an annotated
  // tag resolves to the commit it leads to, a different ID, and is refused below. The output ends
  // with a line feed, hence the trim.
  auto resolved =
      git_command::run_stdout(repository, {"rev-parse", "--verify", fmt::format("{}^{{commit}}", commit)});
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (support::utf8::trim(*resolved) != commit) {
    return std::unexpected(refusal("selected object is not a commit"));
  }
  // The object name printed is that of the reference itself: for an annotated tag the tag object,
  // not the commit. `ls-remote --refs` reports the same value, which makes the later comparison
  // with a destination possible.
  auto listing = git_command::run_stdout(
      repository, {"for-each-ref", fmt::format("--points-at={}", commit),
                   "--format=%(refname:strip=2)%09%(objectname)", "refs/tags"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  auto tags = parse_tags_on_commit(*listing, [&](std::string_view name) {
    return branch_actions::validate_tag_name(repository, name);
  });
  if (!tags) return std::unexpected(std::move(tags.error()));
  return TagsOnCommitPlan{repository::kContractVersion, std::string(commit), std::move(*tags)};
}

// A tag is left out only if every push URL holds it with the same object. With two URLs, where the
// first holds a and b and the second only a, the result is b. One destination that cannot be read
// fails the whole call.
Result<std::vector<TagPushTarget>> tags_missing_on_push_destinations(
    const std::filesystem::path& repository, std::string_view remote,
    const std::vector<TagPushTarget>& tags) {
  // Git answers with the fetch URLs when no separate push URL is configured, so such a remote
  // still has destinations.
  auto urls = git_command::run_stdout(
      repository, {"remote", "get-url", "--push", "--all", std::string(remote)});
  if (!urls) return std::unexpected(std::move(urls.error()));
  std::vector<std::string> destinations;
  for (const auto line : output_lines(*urls)) {
    if (!line.empty()) destinations.emplace_back(line);
  }
  if (destinations.empty()) {
    return std::unexpected(refusal("The remote has no push destination."));
  }

  // The bare names let the parser refuse an answer about a tag nobody asked for; the full names
  // are the patterns Git matches.
  std::unordered_set<std::string> asked;
  std::vector<std::string> patterns;
  for (const auto& tag : tags) {
    asked.insert(tag.name);
    patterns.push_back(fmt::format("refs/tags/{}", tag.name));
  }
  std::vector<bool> everywhere(tags.size(), true);
  for (const auto& destination : destinations) {
    // The `--` keeps a destination that starts with a dash from being read as an option.
    std::vector<std::string> arguments = {"ls-remote", "--refs", "--tags", "--", destination};
    arguments.insert(arguments.end(), patterns.begin(), patterns.end());
    // Standard output only: what the transport writes on standard error is
    // no part of the destination's answer.
    auto listing = git_command::run_stdout(repository, arguments);
    if (!listing) return std::unexpected(std::move(listing.error()));
    auto held = parse_destination_tags(*listing, asked);
    if (!held) return std::unexpected(std::move(held.error()));
    for (std::size_t index = 0; index < tags.size(); ++index) {
      const auto found = held->find(tags[index].name);
      // Entries only ever go from true to false, so a later destination that has the tag cannot
      // hide an earlier one that lacks it.
      if (found == held->end() || found->second != tags[index].object) everywhere[index] = false;
    }
  }
  std::vector<TagPushTarget> missing;
  for (std::size_t index = 0; index < tags.size(); ++index) {
    if (!everywhere[index]) missing.push_back(tags[index]);
  }
  return missing;
}

// The remote and the plan are checked before any destination is contacted, and the destinations
// are read before the first push.
Result<TagsOnCommitPushResult> push_tags_on_commit(const std::filesystem::path& path,
                                                   const TagsOnCommitPlan& expected,
                                                   std::string_view remote) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto name = normalize_remote_name(repository, remote);
  if (!name) return std::unexpected(std::move(name.error()));
  if (auto configured = validate_remote(*summary, *name); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  // Only the commit is taken from the caller's plan; the tags pushed come from this fresh query.
  auto current = query_tags_on_commit(repository, expected.commit);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!same_tags(expected, *current)) {
    return std::unexpected(
        refusal("tags on this commit changed; reopen the tag menu before pushing"));
  }
  auto missing = tags_missing_on_push_destinations(repository, *name, current->tags);
  if (!missing) return std::unexpected(std::move(missing.error()));

  std::string output;
  // With nothing missing no push is run, and the call still succeeds with empty output and zero
  // pushed tags.
  if (!missing->empty()) {
    auto pushed = push_tag_targets_individually(repository, *name, *missing);
    if (!pushed) return std::unexpected(std::move(pushed.error()));
    output = std::move(*pushed);
  }
  references::invalidate_remote_tag_cache(repository);
  // Recorded only after a push has succeeded; a call that skipped every tag has shown nothing
  // about Git's ability to push.
  if (!missing->empty()) {
    auto git = git_command::command();
    if (!git) return std::unexpected(std::move(git.error()));
    tool_compatibility::record_agent_capability("git", git->program, "git_push_tags_on_commit",
                                                "supported", kPushTagsDetail);
  }
  auto result = remote_action_result(repository, std::move(output));
  if (!result) return std::unexpected(std::move(result.error()));
  // The missing tags are a subset of the current ones, so the subtraction below cannot wrap: five
  // tags with two missing give two pushed and three skipped.
  const auto pushed_tags = missing->size();
  return TagsOnCommitPushResult{std::move(result->repository), std::move(result->output),
                                pushed_tags, current->tags.size() - pushed_tags};
}

}  // namespace quorvanta::remote_actions
