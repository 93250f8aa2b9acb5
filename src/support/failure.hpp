#pragma once
// A failure carried as the text the caller shows.

#include <expected>
#include <string>
#include <string_view>

namespace quorvanta::support {

inline std::unexpected<std::string> failure(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace quorvanta::support
