#pragma once
// Starting the desktop's opener (waited for) and editors (not waited for).

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::commit_details::opener {

using repository::RepositoryError;

// Runs `xdg-open <path>` with our standard streams and waits for it to exit.
std::expected<void, RepositoryError> spawn_opener(const std::filesystem::path& path);

// "exit status: 3", or "signal: 9 (SIGKILL)".
std::string exit_status_description(const support::ExitStatus& status);

// Starts an editor with our standard streams and without waiting for it; a
// background thread reaps it when it ends. The error is "could not open editor: " and the system's
// reason.
std::expected<void, RepositoryError> start_editor(const std::filesystem::path& program,
                                                  std::vector<std::string> arguments);

}  // namespace quorvanta::commit_details::opener
