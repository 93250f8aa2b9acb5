#pragma once
// The rule every terminal session ID and agent resume ID follows: 1 to `max`
// bytes of ASCII letters, digits, "-" and "_".

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::terminal {

inline constexpr std::size_t kMaxSessionIdBytes = 128;
inline constexpr std::size_t kMaxResumeIdBytes = 256;
inline constexpr std::string_view kSessionIdLabel = "terminal session ID";
inline constexpr std::string_view kResumeIdLabel = "agent resume session ID";

std::expected<void, std::string> check_identifier(std::string_view text, std::string_view label,
                                                  std::size_t max);

inline std::expected<void, std::string> check_session_id(std::string_view id) {
  return check_identifier(id, kSessionIdLabel, kMaxSessionIdBytes);
}

}  // namespace quorvanta::terminal
