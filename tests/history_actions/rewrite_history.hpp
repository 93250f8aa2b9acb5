#pragma once
// A branch with a merge in its first-parent line, for the tests of the
// history rewrites:
//
//   base - A - B - M - C - D   main (HEAD)
//           \     /
//            S --         side
//
// Every commit adds or changes its own file, so any order replays cleanly.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "history_repository.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

// One refusal case: what to prepare, the command and its arguments, the text.
struct Refusal {
  std::string name;
  std::function<void()> prepare;
  std::string command;
  Json arguments;
  std::string expected;
};

// Runs each case in turn on the repository and checks that it changed nothing.
inline void expect_refusals(HistoryRepository& repo, const std::vector<Refusal>& cases) {
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    if (refusal.prepare) refusal.prepare();
    const auto before = repo.state();
    EXPECT_EQ(repo.refusal(refusal.command, refusal.arguments), refusal.expected);
    EXPECT_EQ(repo.state(), before);
  }
}

struct RewriteHistory {
  RewriteHistory() {
    base = repo.commit("base", {{"base.txt", "base\n"}});
    a = repo.commit("A", {{"a.txt", "A\n"}});
    repo.git({"checkout", "-q", "-b", "side"});
    s = repo.commit("S", {{"s.txt", "S\n"}});
    repo.git({"checkout", "-q", "main"});
    b = repo.commit("B", {{"b.txt", "B\n"}});
    repo.git({"merge", "-q", "--no-ff", "-m", "M", "side"});
    m = repo.id("HEAD");
    c = repo.commit("C", {{"c.txt", "C\n"}});
    d = repo.commit("D", {{"d.txt", "D\n"}});
  }

  // Subjects of the first-parent line of a revision, oldest first.
  [[nodiscard]] std::vector<std::string> subjects(const std::string& revision = "HEAD") const {
    std::vector<std::string> result;
    const auto text = repo.git({"log", "--first-parent", "--reverse", "--format=%s", revision});
    for (std::size_t start = 0; start < text.size();) {
      const auto end = text.find('\n', start);
      result.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }

  void expect_refusals(const std::vector<Refusal>& cases) { testing::expect_refusals(repo, cases); }

  HistoryRepository repo;
  std::string base, a, s, b, m, c, d;
};

}  // namespace quorvanta::testing
