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
#include "support/utf8.hpp"

namespace quorvanta::git_command {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::string stalled_read_text(std::string_view command, std::chrono::milliseconds bound,
                              const std::optional<std::string>& reason) {
  auto text = fmt::format("Git {} did not answer within {} s and was stopped", command,
                          std::chrono::duration_cast<std::chrono::seconds>(bound).count());
  if (reason) text += ": " + *reason;
  return text;
}

std::chrono::milliseconds own_work_bound() {
  const char* value = std::getenv("QUORVANTA_OWN_WORK_BOUND_MS");
  if (value == nullptr || *value == '\0') return kOwnWorkBound;
  char* end = nullptr;
  const long long milliseconds = std::strtoll(value, &end, 10);
  if (*end != '\0' || milliseconds <= 0) return kOwnWorkBound;
  return std::min(std::chrono::milliseconds(milliseconds), kOwnWorkBound);
}

std::optional<std::chrono::milliseconds> run_bound() {
  if (program_started()) return own_work_bound();
  return std::nullopt;
}

RepositoryError stalled_run(const std::filesystem::path& repository, std::string_view command,
                            std::chrono::milliseconds bound, const std::optional<std::string>& suspect) {
  const auto reason =
      suspect ? suspect : stalling_files::stalling_file(repository, stalling_files::Reach::AfterStall);
  auto text = stalled_read_text(command, bound, reason);
  if (!program_started()) return RepositoryError::refused(std::move(text));
  pause_repository(repository, text);
  // The first reason stands: the read that stalled first names it.
  return RepositoryError::refused(repository_pause(repository).value_or(std::move(text)));
}

std::expected<void, RepositoryError> hold_to_own_bound(support::ProcessSpec& command,
                                                       const std::filesystem::path& repository,
                                                       std::string_view git_command_name) {
  if (auto paused = repository_pause(repository)) return std::unexpected(RepositoryError::refused(*paused));
  // Known from the files' sizes: nothing of the configuration is searched or listed.
  if (auto declined = known_declined_configuration(repository)) {
    app_diagnostics::log("automatic_git_declined",
                         "repo=" + support::utf8::path_text(repository) + " reason=configuration");
    return std::unexpected(RepositoryError::refused(std::move(*declined)));
  }
  if (auto stalling = stalling_files::stalling_file(repository, stalling_files::Reach::LibraryRead)) {
    auto text = stalling_files::refused_run_text(*stalling);
    pause_repository(repository, text);
    return std::unexpected(RepositoryError::refused(std::move(text)));
  }
  if (takes_upload_pack(git_command_name)) return {};
  const auto bound = own_work_bound();
  command.bound = bound;
  command.own_process_group = true;
  command.on_bound = [repository, name = std::string(git_command_name), bound] {
    (void)stalled_run(repository, name, bound);
  };
  return {};
}

std::expected<ProcessOutput, RepositoryError> output_within(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const EnvironmentPairs& environment, std::optional<std::chrono::milliseconds> bound,
    const std::optional<std::string>& suspect) {
  auto git = command();
  if (!git) return std::unexpected(std::move(git.error()));
  const auto started = Clock::now();
  if (auto added = add_repository_arguments(*git, repository, arguments); !added) {
    return std::unexpected(std::move(added.error()));
  }
  // The program's own run carries its bound already; the shorter one holds.
  if (git->bound && (!bound || *git->bound < *bound)) bound = git->bound;
  const auto name_at = command_name_index(arguments);
  const std::string_view name =
      name_at < arguments.size() ? std::string_view(arguments[name_at]) : std::string_view();
  // A status run must not take the index lock just to refresh it, so that it
  // never blocks a write the user starts at the same time.
  if (name == "status") git->set_env("GIT_OPTIONAL_LOCKS", "0");
  // Set after it, so a caller's pair wins over GIT_OPTIONAL_LOCKS too.
  for (const auto& [variable, value] : environment) git->set_env(variable, value);
  if (bound) git->own_process_group = true;
  auto output = support::run_process(*git, {.deadline = bound});
  if (!output) return std::unexpected(RepositoryError::git_unavailable(output.error()));
  log_duration(repository, arguments, Clock::now() - started, output->status);
  if (output->timed_out) {
    return std::unexpected(stalled_run(repository, name, bound.value_or(own_work_bound()), suspect));
  }
  return std::move(*output);
}

std::expected<ProcessOutput, RepositoryError> bounded_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect) {
  const auto stalling =
      suspect ? suspect : stalling_files::stalling_file(repository, stalling_files::Reach::LibraryRead);
  return output_within(repository, arguments, {}, stalling ? kStallSuspectedBound : kReadBackstopBound,
                       stalling);
}

std::expected<ProcessOutput, RepositoryError> bounded_checked_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::optional<std::string>& suspect) {
  auto output = bounded_output(repository, arguments, suspect);
  if (output && !output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return output;
}

}  // namespace quorvanta::git_command
