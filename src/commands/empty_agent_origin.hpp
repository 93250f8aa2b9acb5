#pragma once
// An empty folder the agents can be started in when no repository is open.

#include <expected>
#include <string>

namespace quorvanta::commands {

// Creates `empty-agent-origin` in the application's data directory (missing
// parents too; an existing folder is reused, its contents untouched) and
// answers its path. The error is the lookup's or the file system's own text.
std::expected<std::string, std::string> prepare_empty_agent_origin();

}  // namespace quorvanta::commands
