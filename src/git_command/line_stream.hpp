#pragma once
// Reading a Git listing line by line while Git still writes it, so that a
// reader that has what it needs can stop Git early instead of waiting for,
// and holding, the whole output.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "git_command/bounded_read.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::git_command {

enum class LineStreamEnd {
  Finished,  // Git wrote everything and exited with status 0
  Stopped,   // the reader asked to stop; Git was killed and reaped
};

// Runs `git -C <repository> <arguments>` unlogged and hands each line of its
// standard output (without the line feed and a carriage return before it) to
// `on_line`, which answers false to stop. A non-zero exit fails with GitFailed
// and Git's standard error. A run of the program's own work that makes no
// progress is stopped and refused as stuck (bounded_read.hpp); a reader that
// takes its time with a line is waited for.
std::expected<LineStreamEnd, repository::RepositoryError> stream_stdout_lines(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::function<bool(std::string_view)>& on_line);

}  // namespace quorvanta::git_command
