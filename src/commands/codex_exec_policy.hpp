#pragma once
// Taking back a command prefix that the user allowed Codex once and for all:
// Codex keeps each such allowance as one rule line in its own rules file,
// `~/.codex/rules/default.rules`; we only ever remove lines, never add any.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::commands {

// `prefix_rule(pattern=["git", "push"], decision="allow")` for the words git
// and push: each word a JSON string, separated by a comma and a space. The
// error is the JSON writer's, for a word it cannot write.
std::expected<std::string, std::string> execpolicy_rule_line(
    const std::vector<std::string>& command_prefix);

// The text without every line that equals the rule once trimmed, lines
// joined with line feeds (a final one kept when there was one and the text
// is not empty); none when no line matched.
std::optional<std::string> remove_execpolicy_rule(std::string_view text,
                                                  std::string_view rule_line);

// Removes the rule of the command prefix from the rules file. The file is
// replaced whole through a temporary sibling of the file it names (a link is
// followed and stays), with the same mode, so a failed write leaves it as it was.
std::expected<void, std::string> remove_codex_exec_policy_rule(
    const std::vector<std::string>& command_prefix);

}  // namespace quorvanta::commands
