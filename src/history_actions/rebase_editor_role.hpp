#pragma once
// Git's sequence and commit-message editor during an interactive rebase that
// this program started.

#include <span>
#include <string>

namespace quorvanta::history_actions {

inline constexpr std::string_view kSequenceEditorMarker = "--quorvanta-rebase-sequence-editor";
inline constexpr std::string_view kMessageEditorMarker = "--quorvanta-rebase-message-editor";

bool run_interactive_rebase_sequence_editor(std::span<const std::string> arguments);

}  // namespace quorvanta::history_actions
