#pragma once
// The folder a program is started in (a terminal, an agent, a plugin
// command), checked before anything runs: NUL would cut it short where it
// becomes a C string, and a relative path would count from wherever the
// application itself was started.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::support {

// The refusal of such a folder, naming it by `label` ("Terminal working
// directory"); none when it is an absolute path without NUL, line feed or
// carriage return. Whether it exists is the caller's check.
std::optional<std::string> unusable_working_directory(std::string_view cwd, std::string_view label);

}  // namespace quorvanta::support
