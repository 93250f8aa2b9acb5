/*
 * Runs one Git command that can be cancelled, from opening its log entry to closing it. The three
 * public functions differ only in what they pass to run_cancellable. That function registers the
 * run, builds the command, hands it to wait_for_cancellable_command together with the cancel flag,
 * and then unregisters it and records the outcome. Automatic runs get their own configuration and
 * settings on the way, while a user's run inherits standard input.
 */
#include "git_command/cancellable.hpp"

#include "git_command/automatic_settings.hpp"
#include "git_command/cancellable_wait.hpp"
#include "git_command/git_command.hpp"
#include "git_command/output_format.hpp"
#include "git_command/run_origin.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using repository::RepositoryError;

// The remote a fetch names: its first argument after the name that is no option.
std::string_view remote_named(const std::vector<std::string>& arguments) {
  // Index 0 is the command name, so {"fetch", "--prune", "origin"} gives "origin". The view points
  // into the arguments, which must outlive it; without a remote it is empty.
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    if (!arguments[index].starts_with('-')) return arguments[index];
  }
  return {};
}

std::expected<std::string, RepositoryError> run_cancellable(
    const fs::path& repository, const std::vector<std::string>& arguments,
    const std::optional<fs::path>& path_argument, bool requested_automatic,
    const CancellableRunLimits& limits, const EnvironmentPairs& environment = {}) {
  // A run its caller calls automatic is the program's own, and so is every
  // run on a thread that works for the program: flag and origin agree.
  const bool automatic = requested_automatic || program_started();
  // Stays in force until the function returns, so everything called below runs under the same
  // origin as the flag.
  const ActingFor acting(automatic ? RunOrigin::Program : RunOrigin::User);
  std::vector<std::string> shown_arguments = arguments;
  if (path_argument) shown_arguments.push_back(support::utf8::path_text(*path_argument));

  // Without a log id there is no flag either, and the run goes ahead without being registered.
  auto [log_id, cancel_flag] = start_cancellable_operation(
      repository, [&] { return git_operation_log::start(repository, shown_arguments, automatic); });

  // Built inside a lambda so that each early return still reaches the unregistering and logging
  // below; returning from the function itself would leave the entry pending and the flag
  // registered.
  auto result = [&]() -> std::expected<std::string, RepositoryError> {
    auto git = command();
    if (!git) return std::unexpected(git.error());
    std::optional<AutomaticSettings> settings;
    const std::string_view name = arguments.empty() ? std::string_view{} : arguments.front();
    if (automatic) {
      if (auto made = process_environment::configure_automatic_git(*git); !made) {
        return std::unexpected(RepositoryError::git_failed(made.error()));
      }
      auto applied = settings_for_origin(*git, repository, name);
      if (!applied) return std::unexpected(std::move(applied.error()));
      settings = std::move(*applied);
    } else {
      git->stdin_mode = support::StdinMode::Inherited;
    }
    apply_output_format(*git, arguments);
    if (!path_argument) {
      git->arg("-C");
      git->arg(repository.native());
    }
    for (const auto& argument : arguments) {
      git->arg(argument);
      // Addresses are compared, not text, so a later argument that happens to equal the command
      // name gets no option. For an automatic {"fetch", "origin"} the option lands between the
      // two, directly after the name.
      if (&argument != &arguments.front() || !settings || !takes_upload_pack(argument)) continue;
      // Git keeps the first upload-pack program it reads, the repository's own.
      git->arg(settings->upload_pack_option(remote_named(arguments)));
    }
    // Git gets the path in its native form; the UTF-8 text in shown_arguments is only for display
    // and the log.
    if (path_argument) git->arg(path_argument->native());
    for (const auto& [name, value] : environment) git->set_env(name, value);
    return wait_for_cancellable_command(
        std::move(*git),
        CancellableWait{repository, shown_arguments, cancel_flag, log_id, automatic}, limits);
  }();

  // Unregistered before the entry is finished, so a cancel that comes from here on finds nothing
  // and reports false.
  if (log_id) unregister_cancellable_operation(repository, *log_id);
  std::string outcome = result ? *result : result.error().message();
  if (log_id) {
    git_operation_log::finish(*log_id, repository, result.has_value(), std::move(outcome));
  } else {
    // No entry was opened at the start, so the whole run is recorded at once, now that its outcome
    // is known.
    git_operation_log::record_with_metadata(repository, shown_arguments, result.has_value(),
                                            std::move(outcome), automatic);
  }
  return result;
}

}  // namespace

std::expected<std::string, RepositoryError> run_cancellable_operation(
    const fs::path& repository, const std::vector<std::string>& arguments, bool automatic,
    const CancellableRunLimits& limits) {
  return run_cancellable(repository, arguments, std::nullopt, automatic, limits);
}

std::expected<std::string, RepositoryError> run_cancellable_operation_with_env(
    const fs::path& repository, const std::vector<std::string>& arguments, bool automatic,
    const EnvironmentPairs& environment) {
  return run_cancellable(repository, arguments, std::nullopt, automatic, {}, environment);
}

std::expected<std::string, RepositoryError> run_cancellable_path_arg_operation(
    const fs::path& repository, const std::vector<std::string>& arguments,
    const fs::path& path_argument, bool automatic, const CancellableRunLimits& limits) {
  return run_cancellable(repository, arguments, path_argument, automatic, limits);
}

}  // namespace quorvanta::git_command
