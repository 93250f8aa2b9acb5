#include "git_authentication/ssh_role.hpp"

namespace quorvanta::git_authentication {

// The SSH program role is not built yet: the process is never this role's.
bool run_git_ssh(std::span<const std::string>) { return false; }

}  // namespace quorvanta::git_authentication
