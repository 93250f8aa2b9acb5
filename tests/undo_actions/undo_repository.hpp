#pragma once
// A Git repository for undo tests, with the commands reached as the window
// reaches them and the repository's whole state as one comparable text.

#include <optional>
#include <string>
#include <vector>

#include "commands/registry.hpp"
#include "support/git_fixture.hpp"
#include "support/test_app.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::testing {

class UndoRepository : public GitFixture {
 public:
  UndoRepository();

  // References, HEAD, index, stash list and every working-tree file with its
  // kind and executable bit: everything an undo or redo may change.
  [[nodiscard]] std::string state() const;

  commands::Answer undo() { return app_.call("execute_undo_action", {{"path", path().string()}}); }
  commands::Answer redo() { return app_.call("execute_redo_action", {{"path", path().string()}}); }
  // A command of the window on this repository; `arguments` without the path.
  commands::Answer call(std::string_view command, Json arguments = Json::object()) {
    arguments["path"] = path().string();
    return app_.call(command, std::move(arguments));
  }
  commands::Answer next_steps() { return app_.call("query_undo_steps", {{"path", path().string()}}); }

  // The full object id of a revision.
  [[nodiscard]] std::string id(const std::string& revision) const;

  // Snapshots of the paths, as an action takes them before it changes anything.
  [[nodiscard]] std::vector<undo_actions::FileSnapshot> snapshot(
      const std::vector<std::string>& paths, bool worktree, bool index) const;

 private:
  TestApp app_;
};

}  // namespace quorvanta::testing
