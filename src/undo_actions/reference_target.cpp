/*
 * Runs Git once per call and keeps an unsuccessful exit apart from a failed launch, so a caller
 * can tell an unresolved reference from a Git that never ran.
 */
#include "undo_actions/reference_target.hpp"

#include "git_command/git_command.hpp"
#include "support/utf8.hpp"

namespace quorvanta::undo_actions {

std::expected<std::optional<std::string>, repository::RepositoryError> ref_target(
    const std::filesystem::path& repository, const std::string& reference) {
  auto output = git_command::output_with_env(repository, {"rev-parse", "--verify", reference}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::nullopt;
  // Git ends the id with a newline, which must go before ids are compared.
  return std::string(support::utf8::trim(support::utf8::decode_lossy(output->stdout_bytes)));
}

}  // namespace quorvanta::undo_actions
