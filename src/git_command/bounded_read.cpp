/*
 * Runs Git to its end for reads and turns a run that stalled into a refusal that says what it
 * waited on. bounded_checked_output calls bounded_output, which calls output_within, where the
 * command is built, run, logged and judged. The rule a run carries is either already on the
 * command once its repository arguments are added, or a plain one set for a watched read.
 * hold_to_no_progress_rule prepares the fuller rule, whose callback pauses the repository, and
 * stuck_run later prefers the text of that pause to a new search.
 */
#include "git_command/bounded_read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "stalling_files/stalling_files.hpp"
#include "support/regular_file.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_command {
namespace {

using Clock = std::chrono::steady_clock;

// Why the run waited: the file it was blocked on as it is, or else the first
// file a search of the repository finds that a read would wait on.
std::optional<std::string> stuck_reason(const std::filesystem::path& repository,
                                        const std::optional<std::string>& waited_on) {
  // A file known to be waited on settles the answer without a search. If it is a regular file by
  // now, it is still named, only without a kind.
  if (waited_on) {
    if (auto kind = support::not_regular_file_reason(*waited_on)) return kind;
    return "it waited on " + *waited_on;
  }
  return stalling_files::stalling_file(repository, stalling_files::Reach::AfterStall);
}

}  // namespace

std::string stuck_run_text(std::string_view command, const std::optional<std::string>& reason) {
  auto text = fmt::format("Git {} made no progress and was stopped", command);
  if (reason) text += ": " + *reason;
  return text;
}

// The variable can only shorten the window: "200" gives 200 ms, while "9000" is cut to 5000 ms by
// the min below.
std::chrono::milliseconds no_progress_window() {
  const char* value = std::getenv("QUORVANTA_NO_PROGRESS_WINDOW_MS");
  if (value == nullptr || *value == '\0') return kNoProgressWindow;
  char* end = nullptr;
  const long long milliseconds = std::strtoll(value, &end, 10);
  // Text after the digits, as in "200ms", leaves end short of the terminator, and zero or a
  // negative number would leave no usable window; both fall back to the default. A number too
  // large for long long comes back as its maximum and is cut by the min.
  if (*end != '\0' || milliseconds <= 0) return kNoProgressWindow;
  return std::min(std::chrono::milliseconds(milliseconds), kNoProgressWindow);
}

RepositoryError stuck_run(const std::filesystem::path& repository, std::string_view command,
                          const std::optional<std::string>& waited_on,
                          const std::optional<std::string>& suspect) {
  // The watchdog paused the repository before it stopped the run: its text
  // stands, and nothing is searched again.
  if (program_started()) {
    if (auto paused = repository_pause(repository)) return RepositoryError::refused(std::move(*paused));
  }
  // A suspect counts only when the run itself named no file, and it then spares the search of the
  // repository that stuck_reason would make.
  return RepositoryError::refused(
      stuck_run_text(command, !waited_on && suspect ? suspect : stuck_reason(repository, waited_on)));
}

// Checks come first and the rule last, so a refused command is left without one. The pause check
// applies to automatic work only, but a declined configuration refuses whoever calls.
std::expected<void, RepositoryError> hold_to_no_progress_rule(support::ProcessSpec& command,
                                                              const std::filesystem::path& repository,
                                                              std::string_view git_command_name) {
  if (automatic_work()) {
    if (auto paused = repository_pause(repository)) return std::unexpected(RepositoryError::refused(*paused));
  }
  // Known from the files' sizes: nothing of the configuration is searched or listed.
  if (auto declined = known_declined_configuration(repository)) {
    app_diagnostics::log("automatic_git_declined",
                         "repo=" + support::utf8::path_text(repository) + " reason=configuration");
    return std::unexpected(RepositoryError::refused(std::move(*declined)));
  }
  // The callback runs while the process is being watched, after this function has returned, so it
  // holds its own copies of the repository and the name; git_command_name is only a view.
  command.no_progress = support::NoProgressRule{
      .window = no_progress_window(),
      .network_waits_are_progress = takes_upload_pack(git_command_name),
      .on_stuck =
          [repository, name = std::string(git_command_name)](const std::optional<std::string>& waited_on) {
            pause_repository(repository, stuck_run_text(name, stuck_reason(repository, waited_on)),
                             waited_on ? std::optional<std::filesystem::path>(*waited_on) : std::nullopt);
          },
  };
  return {};
}

// An error means that Git could not be prepared or started, or that it got stuck. A run that ended
// with a failing status is still returned as output, and the caller has to look at the status.
std::expected<ProcessOutput, RepositoryError> output_within(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment, bool watch_user_read,
    const std::optional<std::string>& suspect) {
  auto git = command();
  if (!git) return std::unexpected(std::move(git.error()));
  const auto started = Clock::now();
  if (auto added = add_repository_arguments(*git, repository, arguments); !added) {
    return std::unexpected(std::move(added.error()));
  }
  // A rule that is already there must stay, since replacing it would drop its callback and its
  // treatment of network waits. The one set here has neither.
  if (watch_user_read && !git->no_progress) {
    git->no_progress = support::NoProgressRule{.window = no_progress_window()};
  }
  // The name may not be the first argument, so its index is looked up; an index past the end gives
  // an empty name.
  const auto name_at = command_name_index(arguments);
  const std::string_view name =
      name_at < arguments.size() ? std::string_view(arguments[name_at]) : std::string_view();
  // A status run must not take the index lock just to refresh it, so that it
  // never blocks a write the user starts at the same time.
  if (name == "status") git->set_env("GIT_OPTIONAL_LOCKS", "0");
  // Set after it, so a caller's pair wins over GIT_OPTIONAL_LOCKS too.
  for (const auto& [variable, value] : environment) git->set_env(variable, value);
  auto output = support::run_process(*git);
  if (!output) return std::unexpected(RepositoryError::git_unavailable(output.error()));
  // Logged before the stuck check, so that the time of a stopped run is recorded as well.
  log_duration(repository, arguments, Clock::now() - started, output->status);
  if (output->stuck) return std::unexpected(stuck_run(repository, name, output->waited_on, suspect));
  return std::move(*output);
}

std::expected<ProcessOutput, RepositoryError> bounded_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect) {
  return output_within(repository, arguments, {}, true, suspect);
}

std::expected<ProcessOutput, RepositoryError> bounded_checked_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect) {
  auto output = bounded_output(repository, arguments, suspect);
  // An error from bounded_output passes through unchanged; only a run that ended by itself with a
  // failing status becomes git_failed here.
  if (output && !output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return output;
}

}  // namespace quorvanta::git_command
