#pragma once
// One automatic fetch per repository at a time: a fetch the program starts
// on its own while its last one of that repository still runs (a slow
// remote, a file Git waits on) does not start a second beside it. The hold
// is a turn of the repository's common Git directory, taken without waiting.

#include <filesystem>
#include <optional>

#include "support/read_turns.hpp"

namespace quorvanta::remote_actions {

using AutomaticFetchHold = support::ReadTurns::Turn;

// The hold of `common_directory`'s automatic fetch; none while another
// holds it.
std::optional<AutomaticFetchHold> take_automatic_fetch_hold(const std::filesystem::path& common_directory);

}  // namespace quorvanta::remote_actions
