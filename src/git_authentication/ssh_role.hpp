#pragma once
// Git's SSH program role: `quorvanta --quorvanta-git-ssh <ssh arguments>`.

#include <span>
#include <string>

namespace quorvanta::git_authentication {

inline constexpr std::string_view kGitSshMarker = "--quorvanta-git-ssh";

// True when the process is this role's and was handled (or ended by it).
bool run_git_ssh(std::span<const std::string> arguments);

}  // namespace quorvanta::git_authentication
