#pragma once
// Turning a configured program path, or a default program name, into a file.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvanta::terminal {

// The configured value (trimmed) when it is not empty, otherwise the default
// name. A value with a "/" (bin/tool, ./tool, /usr/bin/tool) must itself name
// a regular file, relative ones counting from the working directory; a bare
// name is looked up on the augmented PATH. Nothing when no file is found.
std::optional<std::filesystem::path> resolve_command_path(std::string_view configured,
                                                          std::string_view default_name);

}  // namespace quorvanta::terminal
