#include "working_tree/status_turn.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "git_command/paused_repositories.hpp"

namespace quorvanta::working_tree::status {
namespace {

constexpr std::chrono::seconds kTurnWait{60};

// One key for each spelling of a repository's path that names it alike.
std::string turn_key(const std::string& path) {
  auto key = std::filesystem::path(path).lexically_normal().native();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::expected<support::ReadTurns::Turn, repository::RepositoryError> take_status_turn(
    support::ReadTurns& reads, const std::string& path) {
  // A stuck read ends within the no-progress window; a slow one that works
  // is waited for this long before the status is declined.
  const bool paused_before = git_command::repository_pause(path).has_value();
  auto turn = reads.take(turn_key(path), true, kTurnWait);
  if (turn) {
    // The read waited for was stopped as stuck: its answer stands for this
    // one too, instead of a second wait on the same file.
    if (auto paused = paused_before ? std::nullopt : git_command::repository_pause(path)) {
      return std::unexpected(repository::RepositoryError::refused(std::move(*paused)));
    }
    return std::move(*turn);
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(turn.error().running_for).count();
  return std::unexpected(repository::RepositoryError::refused(
      fmt::format("The status of this repository is still being read, for {} s now, so it was "
                  "not read again",
                  seconds)));
}

}  // namespace quorvanta::working_tree::status
