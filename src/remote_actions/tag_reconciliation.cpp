/*
 * Finds local tags whose objects differ from those a remote advertises and, on request, moves them
 * to the remote's objects. The query checks the requested names against the local references and
 * then asks each configured remote in turn, giving one plan per remote with changes. Applying a
 * plan repeats that query before and after fetching the objects and goes on only while the plan is
 * still among the answers. Local tags change only in the final update-ref transaction, so a
 * failure before it leaves nothing to undo.
 */
#include "remote_actions/tag_reconciliation.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "references/remote_tags.hpp"
#include "repository/inspection.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::remote_actions {
namespace {

constexpr std::string_view kReconciliationDetail =
    "Validated exact local and remote tag objects and reconciled local refs in one guarded "
    "transaction.";

// The changed tags one remote advertises among the requested references.
Result<std::vector<ChangedTag>> changed_on_remote(
    const std::filesystem::path& repository, const std::string& remote,
    const std::vector<std::vector<std::string>>& batches, const TagTargets& local) {
  std::vector<ChangedTag> changed;
  // `reported` and `changed` run through all batches of this remote, whereas `asked` below covers
  // a single batch.
  std::unordered_set<std::string> reported;
  for (const auto& batch : batches) {
    // --refs leaves out the peeled `^{}` lines, so an annotated tag is listed once, with its tag
    // object. Git does not treat patterns without a match as an error, so a remote that has none
    // of the tags just gives an empty listing.
    std::vector<std::string> arguments = {"ls-remote", "--refs", "--tags", "--", remote};
    arguments.insert(arguments.end(), batch.begin(), batch.end());
    // Standard output only: what the transport writes on standard error is
    // no part of the remote's answer.
    auto listing = git_command::run_stdout(repository, arguments);
    if (!listing) return std::unexpected(std::move(listing.error()));
    const std::unordered_set<std::string> asked(batch.begin(), batch.end());
    if (auto read = read_remote_tag_batch(*listing, asked, reported, local, changed); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  // Restores one order over all batches, so that plans from separate queries can be compared entry
  // by entry.
  std::ranges::stable_sort(changed, {}, &ChangedTag::name);
  return changed;
}

// The query covers all remotes and not just the plan's own, so the plan is searched for among the
// results.
bool holds_plan(const TagReconciliationPlans& current, const TagReconciliationPlan& plan) {
  return std::ranges::find(current.plans, plan) != current.plans.end();
}

}  // namespace

Json write_json(const TagReconciliationPlan& plan) {
  Json tags = Json::array();
  for (const auto& tag : plan.tags) {
    Json entry = Json::object();
    entry["name"] = tag.name;
    entry["localTarget"] = tag.local_target;
    entry["remoteTarget"] = tag.remote_target;
    tags.push_back(std::move(entry));
  }
  Json json = Json::object();
  json["contractVersion"] = plan.contract_version;
  json["remote"] = plan.remote;
  json["fetchUrl"] = plan.fetch_url;
  json["tags"] = std::move(tags);
  return json;
}

Json write_json(const TagReconciliationPlans& plans) {
  Json list = Json::array();
  for (const auto& plan : plans.plans) list.push_back(write_json(plan));
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["plans"] = std::move(list);
  return json;
}

Result<TagReconciliationPlans> query_changed_upstream_tags(const std::filesystem::path& path,
                                                           const std::vector<std::string>& names) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  // Also stops a plan without tags, because reconcile_upstream_tags takes its names from the plan
  // and queries them before anything else.
  if (names.empty() || names.size() > kMaxRejectedTags) {
    return std::unexpected(refusal("Expected between 1 and 1,000 rejected tags."));
  }
  std::vector<std::string> references;
  references.reserve(names.size());
  for (const auto& name : names) references.push_back(fmt::format("refs/tags/{}", name));
  std::ranges::sort(references);
  // `unique` drops only adjacent repeats, hence the sort first: v2, v1, v2 becomes v1, v2.
  references.erase(std::ranges::unique(references).begin(), references.end());
  const std::unordered_set<std::string> requested(references.begin(), references.end());

  auto listing = git_command::run_stdout(
      repository, {"for-each-ref", "--format=%(refname)%00%(objectname)", "refs/tags/"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  auto local = parse_local_tag_targets(*listing, requested);
  if (!local) return std::unexpected(std::move(local.error()));
  // The count is taken against the deduplicated set and not `names`, so a tag sent twice does not
  // look like a missing one.
  if (local->size() != requested.size()) {
    return std::unexpected(refusal(
        "A rejected tag is invalid or no longer exists locally. Fetch again before reconciling."));
  }

  TagReconciliationPlans plans;
  for (const auto& remote : summary->remotes) {
    auto batches = tag_argument_batches(references);
    if (!batches) return std::unexpected(std::move(batches.error()));
    auto changed = changed_on_remote(repository, remote.name, *batches, *local);
    // One remote that cannot be read fails the whole query, even if others have already answered.
    if (!changed) return std::unexpected(std::move(changed.error()));
    // Remotes that agree with the local tags yield no plan, and their fetch URL is not required.
    // An empty list of plans is therefore a normal result.
    if (changed->empty()) continue;
    if (!remote.fetch_url || remote.fetch_url->empty()) {
      return std::unexpected(
          refusal("The remote fetch URL is unavailable; local tags were not changed."));
    }
    plans.plans.push_back({repository::kContractVersion, remote.name, *remote.fetch_url,
                           std::move(*changed)});
  }
  return plans;
}

Result<RemoteActionResult> reconcile_upstream_tags(const std::filesystem::path& path,
                                                   const TagReconciliationPlan& plan) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  std::vector<std::string> names;
  for (const auto& tag : plan.tags) names.push_back(tag.name);

  auto reviewed = query_changed_upstream_tags(repository, names);
  if (!reviewed) return std::unexpected(std::move(reviewed.error()));
  if (plan.contract_version != repository::kContractVersion || !holds_plan(*reviewed, plan)) {
    return std::unexpected(refusal(
        "The tags or remote changed. Fetch again and review the new targets before reconciling."));
  }

  std::vector<std::string> objects;
  for (const auto& tag : plan.tags) objects.push_back(tag.remote_target);
  std::ranges::sort(objects);
  // Several tags may share one object. It is then fetched once and stands on one line of the check
  // below.
  objects.erase(std::ranges::unique(objects).begin(), objects.end());
  auto batches = tag_argument_batches(objects);
  if (!batches) return std::unexpected(std::move(batches.error()));
  // The objects must be present before any tag moves, since update-ref refuses a target missing
  // from the repository.
  for (const auto& batch : *batches) {
    // An empty refmap: the named objects arrive without moving any reference.
    std::vector<std::string> arguments = {"fetch",       "--no-tags",  "--no-prune",
                                          "--no-prune-tags", "--no-recurse-submodules",
                                          "--refmap=",   "--",         plan.remote};
    arguments.insert(arguments.end(), batch.begin(), batch.end());
    if (auto fetched = git_command::run_operation(repository, arguments); !fetched) {
      return std::unexpected(std::move(fetched.error()));
    }
  }

  std::string wanted;
  for (const auto& object : objects) wanted += object + '\n';
  // For an unknown object, cat-file prints a "missing" line and carries on, so a successful exit
  // proves nothing. The output itself has to be compared with the requested ids.
  auto checked = git_command::run_stdin_operation(
      repository, {"cat-file", "--batch-check=%(objectname) %(objecttype)"}, wanted);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (auto verified = verify_fetched_objects(*checked, objects); !verified) {
    return std::unexpected(std::move(verified.error()));
  }

  // The fetch takes time, during which the remote may move a tag again. This second query catches
  // that; a local move after it is caught by the old values in the transaction.
  auto again = query_changed_upstream_tags(repository, names);
  if (!again) return std::unexpected(std::move(again.error()));
  if (!holds_plan(*again, plan)) {
    return std::unexpected(
        refusal("The tags or remote changed during reconciliation. Fetch again to review them; "
                "local tags were not replaced."));
  }

  // Each line names the old target, so Git refuses the whole transaction when
  // any tag moved since the plan was checked.
  std::string updates;
  // The new value comes before the old one: with local `aaa` and remote `bbb`, the line for v1 is
  // `update refs/tags/v1 bbb aaa`. In the reverse order Git would expect the tag to be at `bbb`
  // already and refuse.
  for (const auto& tag : plan.tags) {
    updates += fmt::format("update refs/tags/{} {} {}\n", tag.name, tag.remote_target,
                           tag.local_target);
  }
  // Git keeps no reflog for tags by default, so --create-reflog is what leaves a trace of the
  // replaced target. --no-deref makes the update act on the named reference itself, even if it is
  // symbolic.
  auto replaced = git_command::run_stdin_operation(
      repository,
      {"update-ref", "--no-deref", "--create-reflog", "-m", std::string(kTagReconciliationReflog),
       "--stdin"},
      updates);
  if (!replaced) return std::unexpected(std::move(replaced.error()));

  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  // Reached only after the transaction succeeded, so the capability is noted from a completed
  // reconciliation.
  tool_compatibility::record_agent_capability("git", git->program, "git_tag_reconciliation",
                                              "supported", kReconciliationDetail);
  references::invalidate_remote_tag_cache(repository);
  return remote_action_result(
      repository, fmt::format("Reconciled {} local tags with {}.", plan.tags.size(), plan.remote));
}

Result<std::unordered_set<std::string>> remote_tag_names(const std::filesystem::path& repository,
                                                         std::string_view remote) {
  // Unlike changed_on_remote, this passes no --refs, so the parser also receives the `^{}` line of
  // each annotated tag. The remote stands without a preceding `--`; scoped_plan_in validates the
  // name before calling.
  auto listing = git_command::run_stdout(repository, {"ls-remote", "--tags", std::string(remote)});
  if (!listing) return std::unexpected(std::move(listing.error()));
  return parse_remote_tag_names(*listing);
}

}  // namespace quorvanta::remote_actions
