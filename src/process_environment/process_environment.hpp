#pragma once
// Which `git` runs, how every child process is prepared, and where external
// programs are found.
//
// A desktop application started from a menu does not see the PATH the user's
// shell sets up, so the login shell is asked for its PATH once per
// discovery-cache generation and merged with our own PATH and a fixed list of
// common program directories: the augmented PATH. It is used for every
// program lookup and as the PATH of every Git child.
//
// Lock order: GIT_EXECUTABLE, then AUGMENTED_PATH, then LOGIN_SHELL_ENVIRONMENT.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace quorvanta::process_environment {

// (name, value) pairs as the operating system's bytes, in output order.
using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

// The prepared command for Git: the chosen executable, PATH set to the
// augmented PATH, when it is the portable Git's, that distribution's
// environment, and the SSH policy (git_authentication). No arguments or
// working directory yet. The error is the text of why no Git can be chosen or
// prepared.
std::expected<support::ProcessSpec, std::string> git_command();

// Turns a prepared Git command into a non-interactive one: standard input on
// the null device, every credential and passphrase prompt off, and SSH run
// through this executable so that it cannot prompt either.
std::expected<void, std::string> configure_automatic_git(support::ProcessSpec& command);

// The command for any external program, with the inherited environment
// untouched (callers that need the augmented PATH set it). Records the
// diagnostics event `background_command_created`.
support::ProcessSpec background_command(const std::filesystem::path& program);

// The augmented PATH (login shell's PATH, our own PATH, then the fixed
// directories, without repeats). Always answers.
std::string augmented_path();

// True when a directory of the augmented PATH holds a regular file with one of
// the names. Execute permission is not checked.
bool executable_on_path(const std::vector<std::string>& names);

// The GitHub command-line program: the configured path when it names a
// regular file (no search then), otherwise "gh" looked up on the augmented PATH.
std::optional<std::filesystem::path> gh_executable();

// The PATH and JAVA_HOME that the login shell printed between the markers of
// its capture command; empty without both markers.
EnvironmentList parse_login_shell_environment(std::string_view output);

}  // namespace quorvanta::process_environment
