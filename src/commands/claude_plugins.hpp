#pragma once
// Installing a Claude Code plugin or adding a plugin marketplace through
// Claude Code's own `plugin` subcommands.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::commands {

// The arguments for `operation` ("install" or "marketplace-add") and
// `target`, which must be one name: not blank, not starting with "-", without
// white space or control characters. The error is the first fault's text,
// the target's before the operation's.
std::expected<std::vector<std::string>, std::string> claude_plugin_arguments(
    std::string_view operation, std::string_view target);

// Runs `program` with the arguments in `cwd` (PATH the augmented PATH) and
// waits for it. The answer is its trimmed output, standard output first, or a
// fixed success text when it printed nothing; a failed run answers its output
// or the exit status.
std::expected<std::string, std::string> run_claude_plugin(const std::filesystem::path& program,
                                                          const std::filesystem::path& cwd,
                                                          std::vector<std::string> arguments);

}  // namespace quorvanta::commands
