#pragma once
// The small history the commit-details tests read, built with the real git.

#include <string>

#include "support/git_fixture.hpp"

namespace quorvanta::commit_details::test {

// root:   a.txt, bin.dat, exe.sh, q.sql, "back\slash.txt", crlf.txt
// second: a.txt renamed to b.txt with an edit, bin.dat changed, exe.sh made
//         executable, the "-- comment" line of q.sql removed, the backslash
//         file edited, a submodule entry "sub" added, crlf.txt edited
// side:   a branch from root that adds side.txt
// merge:  second merged with side (first parent second, then side)
struct History {
  std::string root;
  std::string second;
  std::string side;
  std::string merge;
};
History build_history(testing::GitFixture& repo);

}  // namespace quorvanta::commit_details::test
