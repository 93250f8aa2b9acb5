#pragma once
// How a diagnostics line names why a library reader declined: the reader's
// own reason, quoted and escaped so it stays one field of one line.

#include <string>
#include <string_view>

namespace quorvanta::read_only_git {

// ` reason="<text>"`, with backslash, double quote and control characters
// escaped; appended to the line that records "cli_fallback".
std::string decline_reason(std::string_view reason);

}  // namespace quorvanta::read_only_git
