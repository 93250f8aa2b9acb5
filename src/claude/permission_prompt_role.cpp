#include "claude/permission_prompt_role.hpp"

namespace quorvanta::claude {

// The prompt server is not built yet: the process is never its.
bool run_claude_permission_prompt_server(std::span<const std::string>) { return false; }

}  // namespace quorvanta::claude
