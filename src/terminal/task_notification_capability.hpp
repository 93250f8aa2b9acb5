#pragma once
// The capability observation made when a Claude Code task notification
// passes validation.

namespace quorvanta::terminal {

inline constexpr const char* kTaskNotificationCheck = "claude_task_notifications";
inline constexpr const char* kTaskNotificationDetail =
    "Claude task-notification origin and completion fields passed validation.";

// Records "supported" for the `claude` program found on the augmented PATH.
// Each program file (path, length and modification time) is recorded once
// for the life of the process: recording reads the program's version, which
// may take seconds, and transcripts hold many notifications.
void record_task_notification_capability();

}  // namespace quorvanta::terminal
