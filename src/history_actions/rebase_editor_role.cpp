#include "history_actions/rebase_editor_role.hpp"

namespace quorvanta::history_actions {

// The editor roles are not built yet: the process is never theirs.
bool run_interactive_rebase_sequence_editor(std::span<const std::string>) { return false; }

}  // namespace quorvanta::history_actions
