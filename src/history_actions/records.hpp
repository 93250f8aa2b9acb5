#pragma once
// The records every history action shares: the answer of an execute and one
// commit of a plan's commit list.

#include <cstdint>
#include <expected>
#include <string>

#include "repository/records.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

inline constexpr std::uint32_t kContractVersion = 1;

// What an execute answers: the repository opened again after Git ran, the
// commit the action reports and the output of the Git command that changed history.
struct HistoryActionResult {
  repository::RepositorySummary repository;
  std::string commit;
  std::string output;
};

// One commit of a plan's list: the full id and the subject line (maybe empty).
struct RebaseCommit {
  std::string id;
  std::string subject;
  friend bool operator==(const RebaseCommit&, const RebaseCommit&) = default;
};
using ResetCommit = RebaseCommit;

// Fails only for a repository path that is not valid UTF-8.
std::expected<Json, std::string> to_json(const HistoryActionResult& result);
void to_json(Json& json, const RebaseCommit& commit);

}  // namespace quorvanta::history_actions
