#pragma once
// Command texts that Git hands to the shell (GIT_SSH_COMMAND, GIT_EDITOR,
// GIT_SEQUENCE_EDITOR): a program path that no shell character in it can
// change, followed by fixed words.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvanta::support {

// The path single-quoted for a POSIX shell (a quote inside written as '\''),
// then one space and the marker.
std::string shell_command_text(const std::filesystem::path& executable, std::string_view marker);

}  // namespace quorvanta::support
