/*
 * Turns the results of Git runs into entries of the operation log, each marked as not automatic.
 * The public functions differ in the form of result they accept and in how they tell success from
 * failure; all of them end in record.
 */
#include "git_command/git_command.hpp"
#include "git_operation_log/git_operation_log.hpp"

namespace quorvanta::git_command {
namespace {

void record(const std::filesystem::path& repository, const std::vector<std::string>& arguments,
            bool succeeded, std::string output) {
  git_operation_log::record_with_metadata(repository, arguments, succeeded, std::move(output),
                                          /*automatic=*/false);
}

}  // namespace

// Success is the exit status alone: a run that exits with 0 and writes progress to standard error
// counts as succeeded, and that text is logged with the rest.
void record_operation(const std::filesystem::path& repository,
                      const std::vector<std::string>& arguments, const ProcessOutput& output) {
  record(repository, arguments, output.status.success(),
         combined_output_bytes(output.stdout_bytes, output.stderr_bytes));
}

// A value here only means that the run produced an output. It may still have exited with an error,
// so the status decides.
void record_output_result(const std::filesystem::path& repository,
                          const std::vector<std::string>& arguments,
                          const std::expected<ProcessOutput, RepositoryError>& result) {
  if (result) {
    record_operation(repository, arguments, *result);
  } else {
    record(repository, arguments, false, result.error().message());
  }
}

// A plain string carries no exit status, so holding one counts as success, and it is logged
// without normalizing.
void record_operation_result(const std::filesystem::path& repository,
                             const std::vector<std::string>& arguments,
                             const std::expected<std::string, RepositoryError>& result) {
  if (result) {
    record(repository, arguments, true, *result);
  } else {
    record(repository, arguments, false, result.error().message());
  }
}

void record_operation_outcome(const std::filesystem::path& repository,
                              const std::vector<std::string>& arguments, bool succeeded,
                              std::string output) {
  record(repository, arguments, succeeded, std::move(output));
}

}  // namespace quorvanta::git_command
