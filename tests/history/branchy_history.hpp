#pragma once
// Real repositories with a shaped history, written through `git fast-import`
// so that hundreds of commits take a moment: a main line with short topic
// branches merged back, a long-lived develop branch, an unmerged feature
// branch, an annotated tag and commits whose times run against their order.

#include <cstdint>
#include <string>
#include <vector>

#include "support/git_fixture.hpp"

namespace quorvanta::testing {

struct BranchyHistory {
  GitFixture repo;
  std::string search_word_commit;  // the one commit whose subject says "zephyrquartz"
  std::string body_word_commit;    // the one commit whose body alone says "marmalade"
  std::string feature_only_commit; // reachable only from the feature branch
  std::string develop_only_commit; // reachable only from develop

  // `main_commits` commits on main, a topic branch of three commits merged
  // every tenth.
  explicit BranchyHistory(int main_commits = 120);

  // Full id of a revision.
  [[nodiscard]] std::string id(const std::string& revision) const;
};

// A straight line of `count` commits on main, nothing else.
void write_linear_history(const GitFixture& repo, int count);

}  // namespace quorvanta::testing
