#pragma once
// The lines a page's commits add, summed: an attributes change that makes Git
// count text as binary shows as a smaller total.

#include <cstdint>
#include <vector>

#include "history/commit_summary.hpp"

namespace quorvanta::testing {

inline std::uint64_t total_additions(const std::vector<history::CommitSummary>& commits) {
  std::uint64_t total = 0;
  for (const auto& commit : commits) total += commit.additions;
  return total;
}

}  // namespace quorvanta::testing
