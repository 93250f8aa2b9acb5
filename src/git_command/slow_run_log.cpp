/*
 * Writes one diagnostics line for a Git run that was slow enough, provided the switch is on, and
 * hides credentials in the finished line before logging it.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "git_command/slow_git_logging.hpp"
#include "support/clock.hpp"
#include "support/redact.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_command {

void log_duration(const std::filesystem::path& repository,
                  const std::vector<std::string>& arguments,
                  std::chrono::steady_clock::duration elapsed,
                  const std::optional<support::ExitStatus>& status) {
  // A run of exactly 250 ms is reported, one of 249 ms is not. Returning here keeps ordinary runs
  // free of the formatting below.
  if (elapsed < std::chrono::milliseconds(250) || !slow_git_logging_enabled()) return;
  // A missing status and a status without a code both read "unknown".
  const std::string exit_text =
      status && status->code ? std::to_string(*status->code) : std::string("unknown");
  const auto message = fmt::format("slow Git command: {} ms, exit {}, repo {}, git -C <repo> {}",
                                   support::clock::whole_millis(elapsed), exit_text,
                                   support::utf8::path_text(repository), fmt::join(arguments, " "));
  // Remote URLs in the arguments can carry credentials.
  app_diagnostics::log("slow_git_command", support::redact_credentials(message));
}

}  // namespace quorvanta::git_command
