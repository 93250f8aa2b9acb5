#include "working_tree/status_turn.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "git_command/bounded_read.hpp"
#include "stalling_files/stalling_files.hpp"

namespace quorvanta::working_tree::status {
namespace {

// One key for each spelling of a repository's path that names it alike.
std::string turn_key(const std::string& path) {
  auto key = std::filesystem::path(path).lexically_normal().native();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::expected<support::ReadTurns::Turn, repository::RepositoryError> take_status_turn(
    support::ReadTurns& reads, const std::string& path) {
  const auto suspect = stalling_files::stalling_file(path, stalling_files::Reach::LibraryRead);
  auto turn = reads.take(turn_key(path), !suspect.has_value(), git_command::kReadBackstopBound);
  if (turn) return std::move(*turn);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(turn.error().running_for).count();
  return std::unexpected(repository::RepositoryError::refused(
      fmt::format("The status of this repository is still being read, for {} s now, so it was "
                  "not read again{}",
                  seconds, suspect ? ": " + *suspect : std::string())));
}

}  // namespace quorvanta::working_tree::status
