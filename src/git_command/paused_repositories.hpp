#pragma once
// Repositories whose own work is paused. A read the program made on its own
// that ran into its bound, or that would have waited on a file the search
// found, pauses its repository's automatic work with that reason: every
// further run the program would make there on its own is declined at once
// with the same text, instead of starting and waiting again, until the user
// reloads the repository. A user's own actions are never paused.

#include <filesystem>
#include <optional>
#include <string>

namespace quorvanta::git_command {

// Pauses the repository with why; a repository already paused keeps its
// first reason.
void pause_repository(const std::filesystem::path& repository, std::string reason);

// Why the repository's own work is paused; none when it is not.
std::optional<std::string> repository_pause(const std::filesystem::path& repository);

// The user reloaded the repository: its own work may start again, and a
// configuration listing that did not answer within its bound is made again
// (automatic_settings.hpp). True when it was paused either way.
bool resume_repository(const std::filesystem::path& repository);

}  // namespace quorvanta::git_command
