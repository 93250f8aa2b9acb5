/*
 * Describes process-wide state as named strings and fails a test that leaves them different.
 * ProcessStateCheck captures a snapshot when a test starts and another when it ends, and
 * process_state_differences compares the two maps by name. Since the comparison knows only names
 * and texts, watching one more piece of state takes just another entry in capture_process_state.
 */
#include "support/process_state.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "app_diagnostics/app_diagnostics.hpp"
#include "bundled_git/bundled_git.hpp"
#include "git_command/slow_git_logging.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "tool_compatibility/version_gate.hpp"
#include "tool_configuration/tool_configuration.hpp"

// POSIX leaves this declaration to the program; a null pointer ends the array.
extern "C" char** environ;

namespace quorvanta::testing {
namespace {

std::string text(const std::optional<std::filesystem::path>& path) {
  return path ? path->native() : "(none)";
}

// Only the fields written into this text are compared, so a new configuration field must be added
// here for a change to it to show.
std::string tool_configuration_text() {
  const auto held = tool_configuration::held();
  if (!held.state) return "not initialized";
  const auto& state = *held.state;
  return "file=" + state.file.native() + " git=" + text(state.config.git_path) +
         " forceCliReads=" + (state.config.force_git_cli_reads ? "true" : "false") +
         " gh=" + text(state.config.gh_path) + " sshKey=" + text(state.config.github_ssh_key) +
         " firstRun=" + (state.first_run ? "true" : "false") +
         (held.poisoned ? " poisoned" : "");
}

// The outer optional says whether a choice was made, the inner value whether it gave a usable Git;
// each case needs its own text to count as a change.
std::string portable_git_text() {
  const auto selection = bundled_git::selected();
  if (!selection) return "not chosen";
  if (!*selection) return "unusable: " + selection->error();
  return "at " + (*selection)->root.native();
}

// umask can only be read by setting it, so the mask is 0 until the second call; no other thread
// should create files in between.
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

ProcessState capture_process_state() {
  ProcessState state;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    // The first '=' ends the name, so "A=b=c" gives the name "A" and the value "b=c". The
    // "environment " prefix keeps variables apart from the other keys.
    const auto equals = variable.find('=');
    state.values["environment " + variable.substr(0, equals)] =
        equals == std::string::npos ? "" : variable.substr(equals + 1);
  }
  // With an error code, a current directory that was deleted gives an empty path rather than an
  // exception, and so shows up as a difference.
  std::error_code missing;
  state.values["current directory"] = std::filesystem::current_path(missing).native();
  // Written in decimal: a mask of octal 022 reads "18".
  state.values["file mode mask"] = std::to_string(current_umask());
  state.values["tool configuration"] = tool_configuration_text();
  state.values["portable Git"] = portable_git_text();
  const auto log_file = git_operation_log::held_log().file();
  state.values["Git operation log"] = log_file ? log_file->native() : "not configured";
  const auto switches = app_diagnostics::switches();
  state.values["diagnostics"] = std::string(switches.enabled ? "on" : "off") +
                                (switches.verbose ? " (forced by -v)" : "");
  state.values["slow Git run logging"] = git_command::slow_git_logging_enabled() ? "on" : "off";
  state.values["status format 1 fallback"] =
      tool_compatibility::GIT_STATUS_V1_FALLBACK.load() ? "on" : "off";
  return state;
}

std::vector<std::string> process_state_differences(const ProcessState& before,
                                                   const ProcessState& after) {
  std::vector<std::string> differences;
  for (const auto& [what, was] : before.values) {
    const auto now = after.values.find(what);
    if (now == after.values.end()) {
      differences.push_back(what + ": was \"" + was + "\", now unset");
    } else if (now->second != was) {
      differences.push_back(what + ": was \"" + was + "\", now \"" + now->second + "\"");
    }
  }
  // The first pass covered every name known before, so only names that are new remain; a variable
  // "X" set to 1 gives `environment X: was unset, now "1"`.
  for (const auto& [what, now] : after.values) {
    if (!before.values.contains(what)) differences.push_back(what + ": was unset, now \"" + now + "\"");
  }
  return differences;
}

// Taken afresh for each test, so what one test leaves changed is not blamed on the next.
void ProcessStateCheck::OnTestStart(const ::testing::TestInfo&) { before_ = capture_process_state(); }

// GoogleTest calls this after the fixture is destroyed, so scopes held as fixture members have
// already put their state back.
void ProcessStateCheck::OnTestEnd(const ::testing::TestInfo&) {
  const auto differences = process_state_differences(before_, capture_process_state());
  if (differences.empty()) return;
  std::string message = "the test left the process changed; put back with a scope of "
                        "support/process_scopes.hpp or support/scoped_environment.hpp:";
  for (const auto& difference : differences) message += "\n  " + difference;
  ADD_FAILURE() << message;
}

}  // namespace quorvanta::testing
