#pragma once
// Every command name the interface may call, with its mode and owning area.
// Handlers register against these rows (see registry.hpp); a name that is not
// in the table cannot be registered.

#include <span>
#include <string_view>

#include "git_command/run_origin.hpp"

namespace quorvanta::commands {

enum class CommandMode { Sync, Async };

// Where an asynchronous command's task runs. Quick work shares the
// asynchronous pool; work that may wait without bound (a user's fetch, pull,
// push or clone, an external tool the user closes, a wait for the repository
// store's lock) runs on the blocking pool, so that however many of those are
// held up, every other command still finds a free worker.
enum class CommandWork { Quick, Blocking };

// Who the command's Git runs are for (git_command/run_origin.hpp): a user's
// action (every command the user starts, and every read it makes on its
// way) or the program's own work (opening, the polls and views, probes),
// which is the default. fetch_all_remotes serves both: its `automatic`
// argument makes it the program's own.
using git_command::RunOrigin;

struct CommandTableRow {
  std::string_view name;
  CommandMode mode;
  int subsystem;  // the area that owns the command, 1 to 16
  CommandWork work = CommandWork::Quick;
  RunOrigin origin = RunOrigin::Program;
};

std::span<const CommandTableRow> command_table();
const CommandTableRow* find_command_row(std::string_view name);

}  // namespace quorvanta::commands
