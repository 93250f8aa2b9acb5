/*
 * Lets callers go on to Git only after the executable has reported a new enough version, and
 * remembers the one that passed. The require functions all end in check_git, which answers from
 * that memory or runs the executable once. The recorders reuse the remembered version text, so an
 * observation is stored with the version that was checked. Invalidation empties the memory, and
 * the next require call checks again.
 */
#include "tool_compatibility/version_gate.hpp"

#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

#include "process_environment/process_environment.hpp"
#include "support/path_components.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/detail/observation_registry.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_compatibility/version.hpp"

namespace quorvanta::tool_compatibility {
namespace {

// The longest wait for the version. The lock on the remembered pass is held meanwhile, so
// recording and invalidating can wait this long too.
constexpr std::uint64_t kGateVersionSeconds = 10;

struct PassedGit {
  std::filesystem::path executable;
  std::string version;
};

// Serialises the checks, so concurrent first Git runs wait for one check.
// Both never destroyed: a Git run still starting while the process ends
// finds them.
support::PoisonableMutex<std::monostate>& git_startup_lock() {
  static auto* const lasting = new support::PoisonableMutex<std::monostate>();
  return *lasting;
}
// The one executable that passed the gate, with its version text.
support::PoisonableMutex<std::optional<PassedGit>>& passed_git() {
  static auto* const lasting = new support::PoisonableMutex<std::optional<PassedGit>>();
  return *lasting;
}

// Runs the gate for the executable; answers the version text of the Git that passed.
std::expected<std::string, std::string> check_git(const std::filesystem::path& executable) {
  // Both guards last until the return, through the run of the child process. A caller that waited
  // here therefore finds the finished pass below and need not run the same executable again.
  const auto startup = git_startup_lock().lock();
  if (startup.was_poisoned())
    return std::unexpected(std::string("Could not lock the Git startup check."));
  auto passed = passed_git().lock();
  if (passed.was_poisoned()) {
    return std::unexpected(std::string("poisoned lock: another task failed inside"));
  }
  // The match is by path, so an executable replaced in place keeps its pass until invalidation.
  // Only one is remembered: alternating between two paths checks each time.
  if (*passed && support::same_components((*passed)->executable, executable))
    return (*passed)->version;

  auto version = read_version_with_timeout(executable, kGateVersionSeconds);
  // Each failure from here on returns before the assignment below, so an earlier executable's pass
  // stays remembered.
  if (!version) return std::unexpected(version.error());
  const auto parsed = parse_version(*version);
  if (!parsed) return std::unexpected("Could not identify the Git version from: " + *version);
  // The minor number matters only for major 2: 2.16.9 and 1.9.0 are refused, 2.17.0 and 3.0.0
  // pass.
  if (parsed->major < 2 || (parsed->major == 2 && parsed->minor < 17)) {
    return std::unexpected("Quorvanta requires Git 2.17 or newer; found " + *version + ".");
  }
  *passed = PassedGit{executable, *version};
  return *version;
}

// Runs the gate for the Git that would run now.
std::expected<std::string, std::string> check_git() {
  // Prepared only to learn the program path. This happens on each call, so a change of program is
  // noticed and checked afresh.
  const auto command = process_environment::git_command();
  if (!command) return std::unexpected(command.error());
  return check_git(command->program);
}

}  // namespace

std::expected<void, std::string> require_git(const std::filesystem::path& executable) {
  auto passed = check_git(executable);
  if (!passed) return std::unexpected(std::move(passed.error()));
  return {};
}

std::expected<void, std::string> require_git() {
  auto passed = check_git();
  if (!passed) return std::unexpected(std::move(passed.error()));
  return {};
}

std::expected<Version, std::string> require_git_version(const std::filesystem::path& executable) {
  auto passed = check_git(executable);
  if (!passed) return std::unexpected(std::move(passed.error()));
  return parse_version(*passed).value_or(Version{});
}

std::expected<Version, std::string> require_git_version() {
  auto passed = check_git();
  if (!passed) return std::unexpected(std::move(passed.error()));
  // The gate parsed this same text before letting it pass.
  return parse_version(*passed).value_or(Version{});
}

void invalidate_git_check() {
  {
    // Waits for a check in progress and then drops its result. The block ends the guard before the
    // observations are removed.
    auto passed = passed_git().lock();
    passed->reset();
  }
  GIT_STATUS_V1_FALLBACK.store(false);
  invalidate_git_ssh_observation();
}

void record_git_capability_supported(const std::filesystem::path& executable,
                                     std::string_view check_id, std::string_view detail) {
  {
    // The block frees this lock before the fallback below, which has to read the version itself.
    auto passed = passed_git().lock();
    if (!passed.was_poisoned() && *passed &&
        support::same_components((*passed)->executable, executable)) {
      // Stored while the lock is held, so the path and version still belong to the same pass.
      detail::insert_observation(
          "git", support::utf8::path_text(executable), std::string(check_id),
          {CapabilityStatus::Supported, std::string(detail), (*passed)->version});
      return;
    }
  }
  record_agent_capability("git", executable, check_id, "supported", detail);
}

void record_git_repository_inspection() {
  auto passed = passed_git().lock();
  if (passed.was_poisoned() || !*passed) return;
  detail::insert_observation(
      "git", support::utf8::path_text((*passed)->executable), "git_repository_inspection",
      {CapabilityStatus::Supported,
       "Repository paths, references, HEAD, state, and remotes passed inspection.",
       (*passed)->version});
}

}  // namespace quorvanta::tool_compatibility
