/*
 * Hands out at most one turn per common Git directory from a table shared by the whole process,
 * and gives up at once when it is taken.
 */
#include "remote_actions/automatic_fetch_hold.hpp"

#include <string>

namespace quorvanta::remote_actions {
namespace {

// The repositories whose automatic fetch runs now, by common Git directory.
support::ReadTurns& running_fetches() {
  static support::ReadTurns turns;
  return turns;
}

std::string key_of(const std::filesystem::path& common_directory) {
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(common_directory, error);
  // Different spellings of one directory must give the same key, or two fetches could run
  // together. If resolving fails, only the text is normalised.
  return (error ? common_directory.lexically_normal() : canonical).native();
}

}  // namespace

std::optional<AutomaticFetchHold> take_automatic_fetch_hold(const std::filesystem::path& common_directory) {
  auto turn = running_fetches().take(key_of(common_directory), /*wait=*/false, {});
  if (!turn) return std::nullopt;
  return std::move(*turn);
}

}  // namespace quorvanta::remote_actions
