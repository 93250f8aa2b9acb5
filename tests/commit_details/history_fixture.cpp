/*
 * Builds the history step by step with real Git and returns the four commit ids. Order matters:
 * the rename, mode change and submodule entry are staged before the second commit takes them in,
 * and side starts from the root before being merged into main.
 */
#include "commit_details/history_fixture.hpp"

#include <filesystem>

namespace quorvanta::commit_details::test {

History build_history(testing::GitFixture& repo) {
  History history;
  // The length is given because the text starts with a NUL, which would otherwise end it. That NUL
  // also makes Git treat the file as binary.
  const std::string binary_one("\x00\x01\x02", 3);
  const std::string binary_two("\x00\x01\x03", 3);
  history.root = repo.commit("Root commit", {{"a.txt", "one\ntwo\nthree\nfour\nfive\nsix\n"},
                                             {"bin.dat", binary_one},
                                             {"exe.sh", "echo hi\n"},
                                             {"q.sql", "select 1;\n-- comment\nend;\n"},
                                             {"back\\slash.txt", "left\n"},
                                             {"crlf.txt", "a\r\nb\r\n"}});
  repo.git({"mv", "a.txt", "b.txt"});
  std::filesystem::permissions(repo.path() / "exe.sh", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  repo.git({"add", "exe.sh"});
  // Mode 160000 records a bare submodule entry; any commit id will do, so no second repository is
  // needed.
  repo.git({"update-index", "--add", "--cacheinfo", "160000," + history.root + ",sub"});
  history.second = repo.commit("Second commit\n\nBody line\n\n  \n",
                               {{"b.txt", "one\ntwo\nthree\nfour\nfive\nSIX\n"},
                                {"bin.dat", binary_two},
                                {"q.sql", "select 1;\nend;\n"},
                                {"back\\slash.txt", "right\n"},
                                {"crlf.txt", "a\r\nB\r\n"}});
  repo.git({"checkout", "-q", "-b", "side", history.root});
  history.side = repo.commit("Side commit", {{"side.txt", "side\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
  history.merge = repo.git({"rev-parse", "HEAD"});
  history.merge.pop_back();
  return history;
}

}  // namespace quorvanta::commit_details::test
