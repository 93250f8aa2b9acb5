#pragma once
// A repository for working-tree tests, with the commands reached as the window
// reaches them.

#include <stdexcept>
#include <string>

#include "git_operation_log/git_operation_log.hpp"
#include "support/test_app.hpp"
#include "undo_actions/undo_repository.hpp"
#include "support/process_scopes.hpp"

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

 private:
  ScopedOperationLog operation_log_scope_;  // put back when the repository goes
  TestApp app_;
};

}  // namespace quorvanta::testing
