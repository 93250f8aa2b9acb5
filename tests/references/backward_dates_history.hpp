#pragma once
// A history whose commit dates run backwards where Git's date-ordered walks
// stop too early: branches beside upstreams (local branches, so no remote is
// needed) whose commits are dated long before the commits they descend from,
// a line dated far in the future in the middle, and a branch that merges.
//
//   b1 / up1   the upstream's 12 commits are dated before their base
//   b2 / up2   the branch's 12 commits are dated before their base
//   b3 / up3   the upstream merges an old-dated side line the branch forked from
//   b4 / up4   one commit dated 3 years ahead sits below both tips
//   b5 / up5   the branch merges an old-dated side line (first parents differ)

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/git_fixture.hpp"

namespace quorvanta::testing {

// Writes the history into the fixture's repository and sets each branch's
// upstream; `main` is checked out.
void write_backward_dates_history(const GitFixture& repo);

// The branch and upstream names written, in order.
const std::vector<std::pair<std::string, std::string>>& backward_dates_pairs();

// `count` commits on top of a branch (not the checked-out one), dated from
// `first_time` on: for a commit-graph that does not hold the newest commits.
void append_commits(const GitFixture& repo, const std::string& branch, int count, std::int64_t first_time);

}  // namespace quorvanta::testing
