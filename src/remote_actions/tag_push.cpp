/*
 * Pushes tags to a remote and deletes them there, singly or as a batch of recent tags the remote
 * lacks. The single operations check their input and end in change_remote_tag. The batch is
 * computed by scoped_plan_in for both the preview and the push, so a reviewed plan can be compared
 * with a fresh one, and is then sent with one Git call per tag. Single changes record the remote
 * barrier after the push, the batch before its first one, because a batch can stop halfway with
 * some tags already published.
 */
#include "remote_actions/tag_push.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "branch_actions/checks.hpp"
#include "git_command/cancellable.hpp"
#include "references/remote_tags.hpp"
#include "remote_actions/remote_configuration.hpp"
#include "remote_actions/tag_reconciliation.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::remote_actions {
namespace {

// A single push or deletion: marks the cache and records the barrier once
// the remote changed.
Result<RemoteActionResult> change_remote_tag(const std::filesystem::path& repository,
                                             const std::vector<std::string>& arguments) {
  auto pushed = git_command::run_cancellable_operation(repository, arguments, false);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  // Marked before the barrier is recorded, so the cached tags count as stale even if recording
  // fails and an error is returned for a push that went through.
  references::invalidate_remote_tag_cache(repository);
  if (auto recorded = record_remote_barrier(repository); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return remote_action_result(repository, std::move(*pushed));
}

// The configured remote the single push goes to: the given name as sent, or
// the only remote when none or only white space is given.
Result<std::string> chosen_remote(const RepositorySummary& summary,
                                  const std::optional<std::string>& remote) {
  std::string chosen;
  // Trimming only decides whether a name was given. A name such as ` origin ` keeps its spaces and
  // is validated as it stands.
  if (!remote || support::utf8::trim(*remote).empty()) {
    auto only = only_remote(summary);
    if (!only) return only;
    chosen = std::move(*only);
  } else {
    chosen = *remote;
  }
  // The remote picked by default passes through the same two checks as a name from the caller.
  if (auto configured = validate_remote(summary, chosen); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  // The single pushes put the remote on Git's command line without a preceding `--`, so a name
  // that reads as an option has to be stopped before that.
  if (auto usable = refuse_option_like_remote(chosen); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  return chosen;
}

}  // namespace

Json write_json(const TagPushTarget& target) {
  Json json = Json::object();
  json["name"] = target.name;
  json["object"] = target.object;
  return json;
}

Result<RemoteActionResult> push_tag(const std::filesystem::path& path, std::string_view tag,
                                    const std::optional<std::string>& remote) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  const auto reference = fmt::format("refs/tags/{}", tag);
  auto local = optional_ref_target(repository, reference);
  if (!local) return std::unexpected(std::move(local.error()));
  // Two levels are told apart: an empty result is a failed lookup, while an empty optional inside
  // it means that the tag does not exist.
  if (!*local) return std::unexpected(refusal(fmt::format("local tag `{}` does not exist", tag)));
  auto chosen = chosen_remote(*summary, remote);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // Spelling out refs/tags/ on both sides keeps a branch of the same name from being meant.
  // Nothing forces the push, so Git rejects it if the remote already holds a different tag under
  // this name.
  return change_remote_tag(repository, {"push", "--progress", *chosen,
                                        fmt::format("{}:{}", reference, reference)});
}

Result<RemoteActionResult> delete_remote_tag(const std::filesystem::path& path,
                                             std::string_view tag, std::string_view remote) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  // The tag need not exist locally, so its name is validated directly where push_tag looks up the
  // reference.
  if (auto valid = branch_actions::validate_tag_name(repository, tag); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  if (auto configured = validate_remote(*summary, remote); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  if (auto usable = refuse_option_like_remote(remote); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  // An empty source before the colon is Git's form for deleting the destination reference.
  return change_remote_tag(repository, {"push", "--progress", std::string(remote),
                                        fmt::format(":refs/tags/{}", tag)});
}

namespace {

// Steps before the first push: the remote checked, the tags it lacks, each
// resolved to the exact object that will be pushed.
Result<ScopedTagPushPlan> scoped_plan_in(const RepositorySummary& summary,
                                         std::string_view remote) {
  const auto& repository = summary.path;
  auto name = normalize_remote_name(repository, remote);
  if (!name) return std::unexpected(std::move(name.error()));
  if (auto configured = validate_remote(summary, *name); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  auto published = remote_tag_names(repository, *name);
  if (!published) return std::unexpected(std::move(published.error()));
  auto recent = scoped_local_tags(repository);
  if (!recent) return std::unexpected(std::move(recent.error()));

  ScopedTagPushPlan plan;
  plan.remote = std::move(*name);
  for (auto& candidate : *recent) {
    // Only names are compared: a tag that the remote has under the same name but with another
    // object is left out too. The object stays empty until the loop below fills it.
    if (!published->contains(candidate.name)) plan.tags.push_back({std::move(candidate.name), {}});
  }
  // Every tag is resolved before the first push, so the push names the
  // exact objects checked here.
  for (auto& target : plan.tags) {
    auto object = optional_ref_target(repository, fmt::format("refs/tags/{}", target.name));
    if (!object) return std::unexpected(std::move(object.error()));
    // The candidates were listed by an earlier call, so a tag may have been deleted since. One
    // such tag refuses the whole plan instead of being skipped, and nothing has been pushed at
    // this point.
    if (!*object || !support::revision_text::is_object_id(**object)) {
      return std::unexpected(refusal(
          fmt::format("Local tag `{}` changed or disappeared before pushing.", target.name)));
    }
    target.object = std::move(**object);
  }
  return plan;
}

}  // namespace

Json write_json(const ScopedTagPushPlan& plan) {
  Json tags = Json::array();
  for (const auto& tag : plan.tags) tags.push_back(write_json(tag));
  Json json = Json::object();
  json["contractVersion"] = plan.contract_version;
  json["remote"] = plan.remote;
  json["tags"] = std::move(tags);
  return json;
}

Result<ScopedTagPushPlan> plan_scoped_tag_push(const std::filesystem::path& path,
                                               std::string_view remote) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return scoped_plan_in(*summary, remote);
}

Result<RemoteActionResult> push_scoped_tags(const std::filesystem::path& path,
                                            std::string_view remote,
                                            const std::optional<ScopedTagPushPlan>& expected) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto plan = scoped_plan_in(*summary, remote);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Order and objects count as well as names. Time alone can cause a difference: a tag created 59
  // minutes before the review leaves the one-hour window two minutes later, and the push is then
  // refused.
  if (expected && (expected->remote != plan->remote || expected->tags != plan->tags)) {
    return std::unexpected(
        refusal("the tags to push changed since the review; review the tag push again"));
  }
  // Returns before push_tag_targets_individually, which would record a remote barrier although
  // nothing is sent.
  if (plan->tags.empty()) return remote_action_result(repository, {});
  auto pushed = push_tag_targets_individually(repository, plan->remote, plan->tags);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return remote_action_result(repository, std::move(*pushed));
}

Result<std::string> push_tag_targets_individually(const std::filesystem::path& repository,
                                                  std::string_view remote,
                                                  const std::vector<TagPushTarget>& targets) {
  // Recorded ahead of the loop because a later failure returns early, when earlier tags may
  // already be on the remote. If recording fails, nothing is pushed.
  if (auto recorded = record_remote_barrier(repository); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  std::string output;
  for (std::size_t completed = 0; completed < targets.size(); ++completed) {
    const auto& target = targets[completed];
    // The source is a bare object id, which does not tell Git what kind of reference to create, so
    // the destination is written in full. Without force, a tag that appeared on the remote with
    // another object since planning is rejected and not overwritten. --no-follow-tags keeps
    // configuration from adding tags beyond this target.
    auto pushed = git_command::run_cancellable_operation(
        repository,
        {"push", "--progress", "--no-follow-tags", "--no-mirror", "--recurse-submodules=no", "--",
         std::string(remote), fmt::format("{}:refs/tags/{}", target.object, target.name)},
        false);
    // Comes before the error check, since a failed or cancelled push may still have reached the
    // remote.
    references::invalidate_remote_tag_cache(repository);
    if (!pushed) {
      // `completed` is the index of the failing target and thus the number of pushes that
      // succeeded: if the third of five fails, it is 2 and the message says "Completed 2 of 5".
      const auto& error = pushed.error();
      const auto cause =
          error.kind() == RepositoryError::Kind::GitFailed ? error.detail() : error.message();
      return std::unexpected(git_failure(fmt::format(
          "Completed {} of {} tag pushes before the push for `{}` failed. Earlier successful "
          "pushes remain on the remote; later tags were not attempted. Refresh remote tags before "
          "retrying.\n\n{}",
          completed, targets.size(), target.name, cause)));
    }
    if (completed > 0) output += '\n';
    output += *pushed;
  }
  return output;
}

}  // namespace quorvanta::remote_actions
