#pragma once
// Ahead and behind of every branch against its upstream. Each pair is
// counted by a walk down from its two tips that marks commits "the branch
// reaches it" and "the upstream reaches it"; commits are taken in falling
// topological level, so a commit's marks are final before it is taken, and
// the walk ends once no commit left to take is reached by one side alone.
// It visits only the commits between the two tips and where they meet,
// however far other branches lie. Parents and levels are read once for all
// pairs: from Git's commit-graph where it holds a commit, and worked out
// from the parents for the commits it does not hold (the whole history, in
// one pass, when there is no graph). Commit dates play no part, so dates
// that run backwards count the same as any others.

#include <expected>
#include <string>
#include <vector>

#include <git2.h>

#include "references/reference_records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::references::library {

// Two different commits, as 40 hexadecimal digits.
struct CountedPair {
  std::string local;
  std::string upstream;
};

// For each pair, in order: ahead (first-parent commits of the branch the
// upstream lacks, as `rev-list --count --first-parent <upstream>..<branch>`)
// and behind (commits of the upstream the branch lacks, as `rev-list --count
// <branch>..<upstream>`). Declines when a tip is not a commit.
std::expected<std::vector<AheadBehind>, repository::RepositoryError> count_pairs(
    git_repository* repository, const std::vector<CountedPair>& pairs);

}  // namespace quorvanta::references::library
