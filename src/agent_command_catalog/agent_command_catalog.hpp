#pragma once
// The commands and skills a coding agent would find on this machine for a
// working directory: skill folders of the project and its ancestors up to the
// home directory and of the user, Claude Code's command files, the skills and
// commands of the plugins in its plugin cache, and two fixed entries for its
// plugin management. Only reads files; nothing that cannot be read is an error.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::agent_command_catalog {

struct LocalAgentCommand {
  std::string name;
  std::string path;  // empty for the fixed entries
  std::optional<std::string> description;
  std::string kind;  // "skill" or "command"
  friend bool operator==(const LocalAgentCommand&, const LocalAgentCommand&) = default;
};
void to_json(Json& json, const LocalAgentCommand& command);

// The catalog for `provider` ("claude" or "codex"; anything else gives an
// empty list) and the working directory. Nearer directories come first and
// the first entry found under a name wins.
std::vector<LocalAgentCommand> discover(std::string_view provider,
                                        const std::filesystem::path& cwd);

// Walks `directory` depth first in listing order, handing each regular file
// to `visit` and walking subdirectories at once; directories deeper than
// eight levels below the start, symbolic links met on the way and anything
// unreadable are passed over.
void visit_files(const std::filesystem::path& directory, std::size_t depth,
                 const std::function<void(const std::filesystem::path&)>& visit);

// The value of `key` in the text's front matter (the lines between a first
// line "---" and the next "---"): the rest of the first line whose part before
// ":" is the key, trimmed and stripped of surrounding quotation marks; none
// when that comes out empty or there is no such line.
std::optional<std::string> frontmatter_value(std::string_view text, std::string_view key);

// The text without every leading and trailing " and ' character.
std::string_view trim_quotes(std::string_view text);

}  // namespace quorvanta::agent_command_catalog
