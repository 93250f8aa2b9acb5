#pragma once
// Git's SSH program role: `quorvanta --quorvanta-git-ssh <ssh arguments>`.
//
// Git starts this executable as its SSH program when the SSH policy
// (git_authentication.hpp) pointed GIT_SSH_COMMAND at it. The role connects to
// GitHub with the selected key, or runs what Git would have run with the
// user's own SSH settings, translated for their SSH variant and made
// non-interactive for automatic runs. The SSH program gets the role's standard
// streams; the role ends with its exit status.

#include <span>
#include <string>
#include <string_view>

namespace quorvanta::git_authentication {

inline constexpr std::string_view kGitSshMarker = "--quorvanta-git-ssh";

// False when the first argument after the program name is not the marker;
// otherwise runs the connection and ends the process.
bool run_git_ssh(std::span<const std::string> arguments);

}  // namespace quorvanta::git_authentication
