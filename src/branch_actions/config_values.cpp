// Saving and restoring the local values of one configuration key.

#include <fmt/format.h>

#include "branch_actions/checks.hpp"
#include "git_command/git_command.hpp"
#include "support/utf8.hpp"

namespace quorvanta::branch_actions {
namespace {

// Exit code of `git config --unset-all` when the key had no value.
constexpr int kNothingToUnset = 5;

// Joins both output streams into the error, so the message is kept whichever stream Git wrote it
// to.
RepositoryError failed(const git_command::ProcessOutput& output) {
  return RepositoryError::git_failed(
      git_command::combined_output_bytes(output.stdout_bytes, output.stderr_bytes));
}

}  // namespace

// With --null each value ends in a NUL instead of a newline, so a value that itself contains a
// newline comes back whole. The "--" keeps a key with a leading dash from being read as an option.
Result<std::vector<std::string>> local_config_values(const std::filesystem::path& repository,
                                                     std::string_view key) {
  auto output = git_command::output_with_env(
      repository, {"config", "--local", "--null", "--get-all", "--", std::string(key)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  // Git exits with 1 when the key is not set. This must be tested before the general failure
  // check, or an unset key would be reported as an error.
  if (output->status.code == 1) return std::vector<std::string>{};
  if (!output->status.success()) return std::unexpected(failed(*output));
  return split_config_values(output->stdout_bytes);
}

Result<std::vector<std::string>> split_config_values(std::string_view bytes) {
  if (!support::utf8::is_valid(bytes)) {
    return std::unexpected(
        RepositoryError::git_failed("Invalid UTF-8 in branch upstream configuration"));
  }
  // An empty answer is refused because a successful --get-all prints at least one value. The final
  // NUL also guarantees that the find in the loop below succeeds, so its result needs no check.
  if (bytes.empty() || !bytes.ends_with('\0')) {
    return std::unexpected(
        RepositoryError::git_failed("Invalid branch upstream configuration response"));
  }
  std::vector<std::string> values;
  // "a\0\0b\0" gives "a", "" and "b": an empty value is kept as an entry, and each round drops the
  // value together with its terminator.
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    values.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return values;
}

// Clears the key first and then appends, so values present beforehand never mix with the restored
// ones. An empty list ends after the unset.
Result<void> restore_local_config_values(const std::filesystem::path& repository,
                                         std::string_view key,
                                         const std::vector<std::string>& values) {
  const std::vector<std::string> unset = {"config", "--local", "--unset-all", "--",
                                          std::string(key)};
  auto output = git_command::output_with_env(repository, unset, {});
  // Recorded before the outcome is examined, so a failed unset is handed to the log as well.
  git_command::record_output_result(repository, unset, output);
  if (!output) return std::unexpected(std::move(output.error()));
  // A key that had no value is already in the wanted state, so that exit code counts as success.
  if (!output->status.success() && output->status.code != kNothingToUnset) {
    return std::unexpected(failed(*output));
  }
  // Each --add appends after the existing values, which is what preserves the order. The first
  // failure returns at once and the remaining values are not added.
  for (const auto& value : values) {
    auto added = git_command::run_operation(
        repository, {"config", "--local", "--add", "--", std::string(key), value});
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return {};
}

}  // namespace quorvanta::branch_actions
