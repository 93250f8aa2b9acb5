// The checkout records, their JSON forms and the mode argument.

#include "branch_actions/checkout.hpp"
#include "support/json_enum.hpp"

namespace quorvanta::branch_actions {

// The returned names are what the plan's JSON carries under "relationship", so changing one
// changes that output. Each enumerator has its own case and there is no default.
std::string_view relationship_name(BranchRelationship relationship) {
  switch (relationship) {
    case BranchRelationship::LocalOnly: return "localOnly";
    case BranchRelationship::RemoteOnly: return "remoteOnly";
    case BranchRelationship::UpToDate: return "upToDate";
    case BranchRelationship::FastForward: return "fastForward";
    case BranchRelationship::LocalAhead: return "localAhead";
    case BranchRelationship::Diverged: return "diverged";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "localOnly";
}

// The name table stands in the same order as the enumerators; keep the two in step when adding a
// mode.
std::expected<BranchCheckoutMode, std::string> branch_checkout_mode_from_json(const Json& value) {
  return support::json::unit_variant<BranchCheckoutMode>(value, kBranchCheckoutModeNames);
}

// RemoteOnly fits TrackRemote alone, while UpToDate fits both Checkout and FastForward. LocalAhead
// and Diverged fit only ResetToRemote, so a plain Checkout of a diverged branch answers false.
bool mode_fits(BranchCheckoutMode mode, BranchRelationship relationship) {
  using enum BranchRelationship;
  switch (mode) {
    case BranchCheckoutMode::Checkout: return relationship == LocalOnly || relationship == UpToDate;
    case BranchCheckoutMode::TrackRemote: return relationship == RemoteOnly;
    case BranchCheckoutMode::FastForward:
      return relationship == UpToDate || relationship == FastForward;
    case BranchCheckoutMode::ResetToRemote:
      return relationship == LocalAhead || relationship == Diverged;
  }
  return false;
}

std::expected<Json, std::string> write_json(const BranchCheckoutPlan& plan) {
  // Starts as null so that the key is still written when no other worktree holds the branch. A
  // worktree that cannot be written fails the whole plan.
  Json worktree = nullptr;
  if (plan.checked_out_worktree) {
    auto written = repository::write_json(*plan.checked_out_worktree);
    if (!written) return written;
    worktree = std::move(*written);
  }
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["checkedOutWorktree"] = std::move(worktree);
  json["branch"] = plan.branch;
  // Both arms are wrapped in Json because the conditional needs one common type; an absent remote
  // becomes null, not a missing key.
  json["remote"] = plan.remote ? Json(*plan.remote) : Json(nullptr);
  json["relationship"] = relationship_name(plan.relationship);
  json["localAhead"] = plan.local_ahead;
  json["remoteAhead"] = plan.remote_ahead;
  json["carriedPaths"] = plan.carried_paths;
  json["touchedPaths"] = plan.touched_paths;
  return json;
}

std::expected<Json, std::string> write_json(const BranchCheckoutResult& result) {
  auto summary = repository::write_json(result.repository);
  if (!summary) return summary;
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["repository"] = std::move(*summary);
  json["stashed"] = result.stashed;
  json["output"] = result.output;
  // Null here means no stash was kept back; "stashed" may still be true, since it only tells that
  // an entry was made.
  json["keptStash"] = result.kept_stash ? write_json(*result.kept_stash) : Json(nullptr);
  return json;
}

}  // namespace quorvanta::branch_actions
