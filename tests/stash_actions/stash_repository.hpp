#pragma once
// A repository for the stash commands: the commands reached through the
// Dispatcher as the window reaches them, the Git operation log set up in a
// temporary configuration directory, and the repository's whole state for
// comparing before and after an action.

#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "undo_actions/undo_repository.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::testing {

class StashRepository : public UndoRepository {
 public:
  StashRepository();

  // Calls the command with `path` set to this repository and the arguments.
  commands::Answer call(std::string_view name, Json arguments = Json::object());

  // The command's answer, failing the test when it is an error.
  Json answer(std::string_view name, Json arguments = Json::object());

  // The command's error text, failing the test when it succeeds.
  std::string error(std::string_view name, Json arguments = Json::object());

  // The `git ...` lines of the operation log, oldest first, and whether each succeeded.
  [[nodiscard]] std::vector<std::string> logged() const;
  [[nodiscard]] std::vector<bool> logged_outcomes() const;

  // Makes a stash of one changed file through Git itself; answers its commit.
  std::string stash(const std::string& file, const std::string& content,
                    const std::string& message);

  // `reference` and `expectedCommit` of the stash at this place.
  [[nodiscard]] Json stash_arguments(int index) const;

 private:
  TempDirectory config_;
  ScopedOperationLog operation_log_scope_;  // put back when the repository goes
  TestApp app_;
};

}  // namespace quorvanta::testing
