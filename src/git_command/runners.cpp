/*
 * Runs Git in a repository and turns the outcome into a value or a RepositoryError. command()
 * yields a version-checked executable, add_repository_arguments then adds configuration, folder
 * and the caller's arguments in the order Git needs, and output_with_stdin spawns the result with
 * piped input; the forms without input go through output_within instead. On top of these, thin
 * layers choose whether a failing exit is an error and which output streams come back. The
 * operation forms also record their result, failures included, before returning it. The calling
 * thread's run origin decides which repository checks apply, so it has to be set before a runner
 * is called.
 */
#include <algorithm>
#include <chrono>

#include "git_command/automatic_settings.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "git_command/output_format.hpp"
#include "process_environment/process_environment.hpp"
#include "stalling_files/stalling_files.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/version_gate.hpp"

namespace quorvanta::git_command {
namespace {

using Clock = std::chrono::steady_clock;

// Matches the subcommand alone, after any leading -c pairs. add_repository_arguments turns the
// file system monitor off for these names, because core.fsmonitor can name a program that Git
// would start while it looks for changed files.
bool reads_working_tree(const std::vector<std::string>& arguments) {
  const auto index = command_name_index(arguments);
  if (index >= arguments.size()) return false;
  const std::string& name = arguments[index];
  return name == "status" || name == "diff" || name == "diff-files" || name == "diff-index" ||
         name == "ls-files";
}

// The remote a fetch or listing names: its first argument that is no option.
std::string_view remote_argument(const std::vector<std::string>& arguments, std::size_t name) {
  // The search starts after the subcommand: {"fetch", "--prune", "origin", "main"} with name 0
  // skips "--prune" and gives "origin".
  for (std::size_t index = name + 1; index < arguments.size(); ++index) {
    if (arguments[index] == "--") return index + 1 < arguments.size() ? arguments[index + 1] : "";
    if (!arguments[index].starts_with('-')) return arguments[index];
  }
  // Nothing but options was given, so the run names no remote and the result is empty.
  return {};
}

// Carries both streams as the error text, since Git's explanation may be on either. Callers check
// the exit status first; nothing here looks at it.
RepositoryError failed_run(const ProcessOutput& output) {
  return RepositoryError::git_failed(
      combined_output_bytes(output.stdout_bytes, output.stderr_bytes));
}

// Does not look at the exit status, so it has to be given a checked result; otherwise the text of
// a failed run would pass for success.
std::expected<std::string, RepositoryError> combined_text(
    std::expected<ProcessOutput, RepositoryError> output) {
  if (!output) return std::unexpected(std::move(output.error()));
  return combined_output_bytes(output->stdout_bytes, output->stderr_bytes);
}

}  // namespace

// Steps over leading "-c", "<key>=<value>" pairs: {"-c", "a=b", "status"} gives 2, and an empty
// list gives 0. With pairs and no subcommand, as in {"-c", "a=b"}, the result equals the size of
// the list, so callers compare it with the size before indexing.
std::size_t command_name_index(const std::vector<std::string>& arguments) {
  std::size_t index = 0;
  while (index + 1 < arguments.size() && arguments[index] == "-c") index += 2;
  return index;
}

// Expects a command that holds no subcommand yet, because Git accepts -c and -C only ahead of it.
// On an error the command may already be partly filled and must not be run; output_with_stdin
// returns without spawning it.
std::expected<void, RepositoryError> add_repository_arguments(
    support::ProcessSpec& command, const std::filesystem::path& repository,
    const std::vector<std::string>& arguments) {
  // The program's own work is looked at by settings_for_origin, wherever a
  // read may wait; a user's action only where every run would.
  if (!program_started()) {
    if (auto stalling = stalling_files::stalling_file(repository, stalling_files::Reach::EveryRun)) {
      return std::unexpected(RepositoryError::refused(stalling_files::refused_run_text(*stalling)));
    }
  }
  const auto name = command_name_index(arguments);
  // Judged by who asked for the run, never by what Git is asked to do.
  auto settings = settings_for_origin(
      command, repository, name < arguments.size() ? std::string_view(arguments[name]) : "");
  if (!settings) return std::unexpected(std::move(settings.error()));
  // Independent of the origin, so it holds for a user's action too. The caller's own -c pairs are
  // added further down, and as Git lets the last value win, one that sets core.fsmonitor there
  // prevails over this.
  if (reads_working_tree(arguments)) command.arg("-c").arg("core.fsmonitor=false");
  // Passes the subcommand and what follows it, without the leading -c pairs. subspan requires an
  // offset no larger than the list, which the min guarantees.
  apply_output_format(command, std::span(arguments).subspan(std::min(name, arguments.size())));
  command.arg("-C").arg(repository.native());
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    command.arg(arguments[index]);
    // Extra options go right behind the subcommand, ahead of any "--" or path: with settings
    // present, {"-c", "a=b", "diff", "HEAD"} ends as -c a=b diff --no-ext-diff HEAD. A later
    // argument that happens to read "diff" or "fetch" is copied as it is, and without settings the
    // whole list is.
    if (!*settings || index != name) continue;
    // A diff driver's or diff.external's program is run by `git diff` alone,
    // and only without this option.
    if (arguments[index] == "diff" &&
        std::find(arguments.begin(), arguments.end(), "--no-ext-diff") == arguments.end()) {
      command.arg("--no-ext-diff");
    }
    // Git keeps the first upload-pack program it reads, the repository's own.
    if (takes_upload_pack(arguments[index])) {
      command.arg((*settings)->upload_pack_option(remote_argument(arguments, index)));
    }
  }
  return {};
}

// The result names no repository yet; add_repository_arguments supplies that. A Git that cannot be
// prepared and one the version gate turns down both end as git_unavailable, so callers cannot tell
// them apart by kind.
std::expected<support::ProcessSpec, RepositoryError> command() {
  // Prepared once: the gate checks the executable of this very command.
  auto prepared = process_environment::git_command();
  if (!prepared) return std::unexpected(RepositoryError::git_unavailable(prepared.error()));
  if (auto gate = tool_compatibility::require_git(prepared->program); !gate) {
    return std::unexpected(RepositoryError::git_unavailable(gate.error()));
  }
  return std::move(*prepared);
}

// A run that ended with a failing exit can still come back as a value, for callers to whom the
// exit code is an answer. Use checked_output_with_env where it should be an error.
std::expected<ProcessOutput, RepositoryError> output_with_env(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment) {
  return output_within(repository, arguments, environment, false);
}

std::expected<ProcessOutput, RepositoryError> checked_output_with_env(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment) {
  auto output = output_with_env(repository, arguments, environment);
  if (output && !output->status.success()) return std::unexpected(failed_run(*output));
  return output;
}

// Returns standard output and standard error together, which suits text to be shown. Use
// run_stdout or run_stdout_bytes for output that is to be parsed, so that warnings do not mix into
// it.
std::expected<std::string, RepositoryError> run(const std::filesystem::path& repository,
                                                const std::vector<std::string>& arguments) {
  return combined_text(checked_output_with_env(repository, arguments, {}));
}

std::expected<std::string, RepositoryError> run_with_env(const std::filesystem::path& repository,
                                                         const std::vector<std::string>& arguments,
                                                         const EnvironmentPairs& environment) {
  return combined_text(checked_output_with_env(repository, arguments, environment));
}

// Lossy decoding changes bytes that are not valid UTF-8, so paths or contents that must survive
// exactly need run_stdout_bytes. Standard error is dropped on success.
std::expected<std::string, RepositoryError> run_stdout(const std::filesystem::path& repository,
                                                       const std::vector<std::string>& arguments) {
  auto output = checked_output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  return support::utf8::decode_lossy(output->stdout_bytes);
}

std::expected<std::string, RepositoryError> run_stdout_bytes(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
  auto output = checked_output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  return std::move(output->stdout_bytes);
}

// The result is recorded whether it is text or an error, so a failed operation is passed on to the
// record as well.
std::expected<std::string, RepositoryError> run_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
  auto result = run(repository, arguments);
  record_operation_result(repository, arguments, result);
  return result;
}

// Unlike run_operation, leaves a failing exit in the value, so the caller has to check the status
// itself.
std::expected<ProcessOutput, RepositoryError> output_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
  auto result = output_with_env(repository, arguments, {});
  record_output_result(repository, arguments, result);
  return result;
}

std::expected<ProcessOutput, RepositoryError> output_with_stdin(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    std::string_view input, const EnvironmentPairs& environment) {
  auto git = command();
  if (!git) return std::unexpected(std::move(git.error()));
  // Taken before the repository checks, so time spent in them counts towards the duration that
  // log_duration judges; preparing the executable in command() does not.
  const auto started = Clock::now();
  if (auto added = add_repository_arguments(*git, repository, arguments); !added) {
    return std::unexpected(std::move(added.error()));
  }
  for (const auto& [name, value] : environment) git->set_env(name, value);
  git->stdin_mode = support::StdinMode::Piped;

  auto child = support::ChildProcess::spawn(*git);
  if (!child) return std::unexpected(RepositoryError::git_unavailable(child.error()));
  // The input is written while both outputs are drained, so neither side can
  // fill a pipe and wait for the other.
  auto output = support::run_to_end(*child, {.input = std::string(input)});
  if (!output) return std::unexpected(RepositoryError::git_failed(output.error()));
  // Logged before the outcome is judged, so stuck and failed runs are reported as slow too.
  log_duration(repository, arguments, Clock::now() - started, output->status);
  // Tested ahead of the input error and the status, so the error names what the run waited on.
  if (output->stuck) {
    const auto name = command_name_index(arguments);
    return std::unexpected(stuck_run(repository, name < arguments.size() ? arguments[name] : std::string(),
                                     output->waited_on));
  }
  // Git that ends before reading its whole input (a hook refused a commit
  // before its message was read) is judged by its own status and message;
  // only a run that succeeded without taking all of it failed on the input.
  if (output->input_error && output->status.success())
    return std::unexpected(RepositoryError::git_failed(*output->input_error));
  return std::move(*output);
}

// Recording comes before the status check, so the record receives the full output of a failed run
// and not only the error made from it.
std::expected<std::string, RepositoryError> run_stdin_operation(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    std::string_view input, const EnvironmentPairs& environment) {
  auto output = output_with_stdin(repository, arguments, input, environment);
  record_output_result(repository, arguments, output);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(failed_run(*output));
  return combined_output_bytes(output->stdout_bytes, output->stderr_bytes);
}

std::expected<std::vector<std::string>, RepositoryError> fetch_without_fetch_head() {
  auto version = tool_compatibility::require_git_version();
  if (!version) return std::unexpected(RepositoryError::git_unavailable(version.error()));
  const bool offered = version->major > 2 || (version->major == 2 && version->minor >= 29);
  if (!offered) return std::vector<std::string>{"fetch"};
  return std::vector<std::string>{"fetch", "--no-write-fetch-head"};
}

}  // namespace quorvanta::git_command
