#pragma once
// The body of a session's reader thread: its output through the event
// stream, then its standard error, then the child's exit.

#include <string>

#include "claude/event_stream.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::claude {

// Standard error as reported: lines without their endings, those that are
// not UTF-8 or only white space left out, joined with line feeds.
std::string standard_error_text(std::string_view bytes);

// `stop_signal` turns readable when the manager is released.
void run_session_reader(const EventStreamContext& context, support::UniqueFd output,
                        support::UniqueFd errors, int stop_signal);

}  // namespace quorvanta::claude
