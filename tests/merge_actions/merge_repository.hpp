#pragma once
// A repository whose branches stand in every relation a merge into `main` can
// meet, with the merge commands reached as the window reaches them:
//
//   base ── ours (main) ── ahead 1 ── ahead 2 (ahead)
//     ├── clean (clean: adds b.txt)
//     ├── theirs (clash: changes c.txt as main did)
//     └── (behind: at base)

#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/git_output.hpp"
#include "support/json.hpp"

namespace quorvanta::testing {

class MergeRepository : public BranchRepository {
 public:
  MergeRepository() {
    base = commit("base", {{"a.txt", "a\n"}, {"c.txt", "base\n"}});
    git({"branch", "behind"});
    git({"branch", "clean"});
    git({"branch", "clash"});
    head = commit("ours", {{"c.txt", "ours\n"}});
    git({"checkout", "-q", "-b", "ahead"});
    ahead1 = commit("ahead 1", {{"x.txt", "1\n"}});
    ahead2 = commit("ahead 2", {{"x.txt", "2\n"}});
    git({"checkout", "-q", "clean"});
    clean = commit("clean", {{"b.txt", "b\nb\n"}});
    git({"checkout", "-q", "clash"});
    clash = commit("theirs", {{"c.txt", "theirs\n"}});
    git({"checkout", "-q", "main"});
  }

  commands::Answer plan(const std::string& target) { return call("plan_merge", {{"target", target}}); }
  commands::Answer plan_into(const std::string& destination, const std::string& source = "main") {
    return call("plan_merge_into_branch", {{"destination", destination}, {"source", source}});
  }
  // Runs a merge of `target` as the plan the user reviewed describes it.
  commands::Answer merge(const std::string& target, const Json& reviewed, const Json& mode,
                         const std::string& source_name) {
    return call("execute_merge", {{"target", target},
                                  {"sourceName", source_name},
                                  {"expectedHead", reviewed["head"]},
                                  {"expectedTarget", reviewed["target"]},
                                  {"mode", mode}});
  }
  commands::Answer merge_into(const std::string& destination, const Json& reviewed,
                              const Json& mode, const std::string& source = "main") {
    return call("execute_merge_into_branch", {{"destination", destination},
                                              {"source", source},
                                              {"expectedHead", reviewed["head"]},
                                              {"expectedTarget", reviewed["target"]},
                                              {"mode", mode}});
  }

  // The operation log's commands for this repository, oldest first, each
  // with "ok" or "failed" in front.
  std::vector<std::string> logged_runs() const {
    std::vector<std::string> runs;
    for (const auto& entry : git_operation_log::query(path())) {
      runs.push_back((entry.succeeded ? "ok " : "failed ") + entry.command);
    }
    return runs;
  }

  // The parents of a commit, in order, separated by blanks.
  std::string parents(const std::string& commit) const {
    return trimmed(git({"log", "-1", "--format=%P", commit}));
  }

  std::string base, head, ahead1, ahead2, clean, clash;
};

}  // namespace quorvanta::testing
