#pragma once
// Which SSH program Git runs, and with what.
//
// Two kinds of Git runs reach SSH servers through this executable instead of
// the user's SSH program: automatic runs (which must never wait for a password
// or host-key prompt) and every run while an SSH key for GitHub is selected
// (the connection to GitHub must offer exactly that key). The policy points
// GIT_SSH_COMMAND at this executable with the --quorvanta-git-ssh marker and
// passes the context in QUORVANTA_SSH_* variables; the role (ssh_role.hpp)
// then runs the real SSH program.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/process.hpp"

namespace quorvanta::git_authentication {

// The host under which GitHub serves repositories over SSH, in lower case.
inline constexpr std::string_view kHostingSshHost = "github.com";
// GitHub's web host, the host `gh` is pointed at (GH_HOST): the same name.
inline constexpr std::string_view kHostingServiceHost = kHostingSshHost;
// The host of GitHub's API, which `gh` talks to.
inline constexpr std::string_view kHostingApiHost = "api.github.com";

// Applies the SSH policy to a Git command being prepared. Without a selected
// key a plain run is left untouched. The error is the text of why the key
// setting could not be read or the running executable could not be found.
std::expected<void, std::string> configure_git_ssh_policy(support::ProcessSpec& command,
                                                          bool automatic);

// The destination host of OpenSSH-style arguments, in ASCII lower case; none
// when every argument is an option (or one is not valid UTF-8).
std::optional<std::string> ssh_host(std::span<const std::string> arguments);

// The first directory of the augmented PATH holding a regular file (symbolic
// links followed) with this name, joined with it.
std::optional<std::filesystem::path> ssh_program(std::string_view name);

// SSH with exactly the selected key: no user configuration file, no other
// identity, no unknown host keys and no prompt; then Git's arguments.
support::ProcessSpec selected_ssh_command(const std::filesystem::path& ssh_executable,
                                          const std::filesystem::path& key,
                                          std::span<const std::string> arguments);

// True when a key is selected, it is a regular file, and ssh can be found.
bool selected_key_available();

}  // namespace quorvanta::git_authentication
