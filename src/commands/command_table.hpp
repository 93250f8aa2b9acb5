#pragma once
// Every command name the interface may call, with its mode and owning area.
// Handlers register against these rows (see registry.hpp); a name that is not
// in the table cannot be registered.

#include <span>
#include <string_view>

namespace quorvanta::commands {

enum class CommandMode { Sync, Async };

struct CommandTableRow {
  std::string_view name;
  CommandMode mode;
  int subsystem;  // the area that owns the command, 1 to 16
};

std::span<const CommandTableRow> command_table();
const CommandTableRow* find_command_row(std::string_view name);

}  // namespace quorvanta::commands
