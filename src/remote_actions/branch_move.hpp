#pragma once
// Moving one local branch that a fetch left behind its upstream, on what is
// there at the moment of the move rather than what was read before the
// network: HEAD is read again right then, the branch is named in the move
// itself, and Git refuses the move when the branch left its old commit.

#include <string>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

struct FetchedBranch {
  std::string branch;    // short name
  std::string upstream;  // full reference name
  std::string from;      // where the branch stands
  std::string to;        // where its upstream stands
};

struct BranchMoveOutcome {
  enum class Kind {
    Moved,
    Skipped,   // nothing to say: checked out elsewhere, a dirty working tree
    Declined,  // left on purpose, `reason` says why
    Failed,    // Git refused the move, `reason` is its answer
  };
  Kind kind = Kind::Skipped;
  std::string reason;
};

// `clean`: the working tree had no change at all after the fetch.
// `automatic`: the program's own run, which starts no filter.
Result<BranchMoveOutcome> move_fetched_branch(const RepositorySummary& summary, bool automatic,
                                              bool clean, const FetchedBranch& fetched);

}  // namespace quorvanta::remote_actions
