#pragma once
// Opening Claude Code's own login in a terminal window.

#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::commands {

// Starts `x-terminal-emulator -e <claude> /login` with this process's
// environment and streams, for the Claude Code that `executable_path` names
// (blank: `claude` on the augmented PATH). Starting the terminal is the whole
// success: it is reaped in the background and never waited for.
std::expected<void, std::string> start_claude_login(std::string_view executable_path);

}  // namespace quorvanta::commands
