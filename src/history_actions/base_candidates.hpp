#pragma once
// The bases proposed for an interactive rebase of the checked-out branch: for
// every other local branch and every remote-tracking branch, the point where
// the current branch left it and how many commits a rebase onto it replays.
// The branch's upstream comes first, then the trunk names, then the rest;
// nearest branch point first, each branch point once.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/readers.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

struct InteractiveRebaseBaseCandidate {
  std::string name;    // "main", "origin/main"
  std::string commit;  // the merge base with HEAD
  std::uint64_t commit_count = 0;
  friend bool operator==(const InteractiveRebaseBaseCandidate&,
                         const InteractiveRebaseBaseCandidate&) = default;
};

void to_json(Json& json, const InteractiveRebaseBaseCandidate& candidate);

// Only a failure to list the references is reported; a reference without a
// usable branch point is left out.
Result<std::vector<InteractiveRebaseBaseCandidate>> interactive_rebase_base_candidates(
    const std::filesystem::path& repository, std::string_view branch, std::string_view head);

}  // namespace quorvanta::history_actions
