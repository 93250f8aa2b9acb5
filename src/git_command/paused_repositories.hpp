#pragma once
// Repositories whose automatic work is paused. A run of the program's own
// work that made no progress pauses its repository's automatic work (polls,
// counts, upkeep, the automatic fetch) with that reason: every further such
// run there is declined at once with the same text, instead of starting and
// waiting again, until the file it waited on changes or the user reloads the
// repository. What the user looks at or starts is still tried.

#include <filesystem>
#include <optional>
#include <string>

namespace quorvanta::git_command {

// Pauses the repository with why, until `waited_on` (when known) changes; a
// repository already paused keeps its first reason.
void pause_repository(const std::filesystem::path& repository, std::string reason,
                      const std::optional<std::filesystem::path>& waited_on = std::nullopt);

// Why the repository's automatic work is paused; none when it is not, or no
// longer: the file it waited on changed (was removed, replaced or written).
std::optional<std::string> repository_pause(const std::filesystem::path& repository);

// The user reloaded the repository: its own work may start again, and a
// configuration listing that made no progress and was stopped is made again
// (automatic_settings.hpp). True when it was paused either way.
bool resume_repository(const std::filesystem::path& repository);

}  // namespace quorvanta::git_command
