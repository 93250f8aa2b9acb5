#pragma once
// The tables behind automatic_settings.hpp.

#include <optional>
#include <span>
#include <string_view>

namespace quorvanta::git_command::settings_tables {

// A setting that replaces the repository's with `neutral` (unless the user
// has a value of their own); no `neutral`: the run's own arguments already
// keep Git from using it.
struct Neutralised {
  std::string_view pattern;
  std::optional<std::string_view> neutral;
};

std::span<const std::string_view> honoured();
std::span<const Neutralised> neutralised();
// The sections Git itself reads (`git help --config`), in lower case.
bool git_reads_section(std::string_view section);

}  // namespace quorvanta::git_command::settings_tables
