#pragma once
// One diagnostics line: "<time> <event key> <message>", cut at 16,384 bytes
// on a character boundary with " [truncated]" appended.

#include <string>
#include <string_view>

namespace quorvanta::app_diagnostics {

inline constexpr std::size_t kMaxLineBytes = 16'384;

std::string format_line(std::string_view timestamp, std::string_view key, std::string_view message);

}  // namespace quorvanta::app_diagnostics
