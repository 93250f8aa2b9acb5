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
// Settings every run of the program's own takes, whatever the repository or
// the user names: no hook, no housekeeping, no alternate's refs offered to a
// remote, no optional write of the index.
std::span<const Neutralised> always_replaced();
// Keys decided with their value or the user's own (automatic_settings.cpp).
std::span<const std::string_view> decided_by_value();

}  // namespace quorvanta::git_command::settings_tables
