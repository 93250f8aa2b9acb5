#pragma once
// Running Git for repository work: `git -C <repository> <arguments>` from the
// prepared Git command, after the version gate, with slow runs logged and
// failures reported as RepositoryError.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::git_command {

using repository::RepositoryError;
using EnvironmentPairs = std::vector<std::pair<std::string, std::string>>;

// What a finished Git child left: exit status and both output streams.
using ProcessOutput = support::ProcessOutput;

// The prepared Git command (program and environment, no arguments yet), after
// the version gate. Callers that need a run no runner covers start from this.
std::expected<support::ProcessSpec, RepositoryError> command();

// Where Git's command name is among `arguments`: after any leading
// `-c <key=value>` pairs (their size when there is none).
std::size_t command_name_index(const std::vector<std::string>& arguments);

// Adds `-C <repository> <arguments>`. A run the program makes on its own
// (run_origin.hpp: opening, polls, views, probes, upkeep, the automatic
// fetch) gets the settings of automatic_settings.hpp, so no program the
// repository names runs, `git diff` gets `--no-ext-diff` and a remote listing
// or fetch `--upload-pack`; it is declined while the repository names a
// refused setting. A user's action is left as Git runs it. A read of the
// working tree against the index also gets `-c core.fsmonitor=false`. No run
// is started while a file every Git run reads is a FIFO, a device or a
// socket: Git would wait on it without end (stalling_files.hpp).
std::expected<void, RepositoryError> add_repository_arguments(
    support::ProcessSpec& command, const std::filesystem::path& repository,
    const std::vector<std::string>& arguments);

// A run the program makes on its own answers within bounded_read.hpp's
// backstop, so that a file Git waits on where nothing looks first (a FIFO
// among the objects or the references) cannot hold its worker for good.
std::expected<ProcessOutput, RepositoryError> output_with_env(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment);
std::expected<ProcessOutput, RepositoryError> checked_output_with_env(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment);
std::expected<std::string, RepositoryError> run(const std::filesystem::path& repository,
                                                const std::vector<std::string>& arguments);
std::expected<std::string, RepositoryError> run_with_env(const std::filesystem::path& repository,
                                                         const std::vector<std::string>& arguments,
                                                         const EnvironmentPairs& environment);
std::expected<std::string, RepositoryError> run_stdout(const std::filesystem::path& repository,
                                                       const std::vector<std::string>& arguments);
// Standard output as Git wrote it, undecoded: for listings of file names.
std::expected<std::string, RepositoryError> run_stdout_bytes(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments);
std::expected<std::string, RepositoryError> run_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments);
std::expected<ProcessOutput, RepositoryError> output_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments);
std::expected<ProcessOutput, RepositoryError> output_with_stdin(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    std::string_view input, const EnvironmentPairs& environment = {});
std::expected<std::string, RepositoryError> run_stdin_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    std::string_view input, const EnvironmentPairs& environment = {});

// The start of a fetch whose refspecs name where everything goes: it leaves
// FETCH_HEAD alone where this Git can (2.29 and newer), so a fetch that fails
// (a branch the remote does not have) does not empty it either.
std::expected<std::vector<std::string>, RepositoryError> fetch_without_fetch_head();

// Recorders: one finished operation-log entry each, automatic flag off.
void record_operation(const std::filesystem::path& repository,
                      const std::vector<std::string>& arguments, const ProcessOutput& output);
void record_output_result(const std::filesystem::path& repository,
                          const std::vector<std::string>& arguments,
                          const std::expected<ProcessOutput, RepositoryError>& result);
void record_operation_result(const std::filesystem::path& repository,
                             const std::vector<std::string>& arguments,
                             const std::expected<std::string, RepositoryError>& result);
void record_operation_outcome(const std::filesystem::path& repository,
                              const std::vector<std::string>& arguments, bool succeeded,
                              std::string output);
// For callers whose arguments are already an owned list; the same as record_operation.
inline void record_operation_args(const std::filesystem::path& repository,
                                  const std::vector<std::string>& arguments,
                                  const ProcessOutput& output) {
  record_operation(repository, arguments, output);
}

// What a terminal would finally show of the output, standard output first.
std::string combined_output_bytes(std::string_view stdout_bytes, std::string_view stderr_bytes);
std::string normalize_interactive_output(std::string_view bytes);

// Writes the slow-run diagnostics line when due.
void log_duration(const std::filesystem::path& repository,
                  const std::vector<std::string>& arguments,
                  std::chrono::steady_clock::duration elapsed,
                  const std::optional<support::ExitStatus>& status);

}  // namespace quorvanta::git_command
