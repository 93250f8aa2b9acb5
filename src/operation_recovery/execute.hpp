#pragma once
// Carrying out Continue, Skip or Abort of an interrupted operation that the
// user reviewed in the recovery plan: refused, with nothing changed, when the
// operation is no longer the one shown; logged in the Git operation log; and,
// once the operation has ended, this program's interactive-rebase bookkeeping
// is cleared and the automatic stash of a history action is put back.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::operation_recovery {

using repository::RepositoryError;

class OperationRecoveryAction {
 public:
  enum Value { Continue, Skip, Abort };

  OperationRecoveryAction(Value value) : value_(value) {}
  [[nodiscard]] Value value() const { return value_; }
  // "continue", "skip" or "abort".
  [[nodiscard]] std::string_view name() const;

  // The name as a string, or an object whose single key is the name and
  // whose value is null.
  static std::expected<OperationRecoveryAction, std::string> from_json(const Json& value);

 private:
  Value value_;
};

struct OperationRecoveryResult {
  repository::RepositorySummary repository;  // as read after the action
  std::string output;                        // the recovery command's text
};
// Fails only for a repository path that is not UTF-8.
std::expected<Json, std::string> write_json(const OperationRecoveryResult& result);

std::expected<OperationRecoveryResult, RepositoryError> execute_operation_recovery_with_options(
    const std::filesystem::path& path, repository::RepositoryState expected_state,
    OperationRecoveryAction action, bool skip_hooks);

}  // namespace quorvanta::operation_recovery
