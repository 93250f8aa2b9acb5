#pragma once
// A repository for working-tree tests, with the commands reached as the window
// reaches them.

#include <stdexcept>
#include <string>

#include "git_operation_log/git_operation_log.hpp"
#include "support/test_app.hpp"
#include "undo_actions/undo_repository.hpp"

namespace quorvanta::testing {

class WorkingTreeRepository : public UndoRepository {
 public:
  WorkingTreeRepository() {
    if (auto configured = git_operation_log::configure(root().path() / "git-operation-log.json");
        !configured) {
      throw std::runtime_error(configured.error());
    }
  }

  commands::Answer call(std::string_view name, Json arguments = Json::object()) {
    arguments["path"] = path().string();
    return app_.call(name, std::move(arguments));
  }

  // Leaves "c.txt" unmerged (UU) after merging a branch that changed it too.
  void make_conflict() {
    commit("base", {{"c.txt", "base\n"}});
    git({"checkout", "-q", "-b", "topic"});
    commit("theirs", {{"c.txt", "theirs\n"}});
    git({"checkout", "-q", "main"});
    commit("ours", {{"c.txt", "ours\n"}});
    try {
      git({"merge", "-q", "topic"});
    } catch (const std::runtime_error&) {
      return;  // the conflict stops the merge
    }
    throw std::runtime_error("the merge did not conflict");
  }

 private:
  TestApp app_;
};

}  // namespace quorvanta::testing
