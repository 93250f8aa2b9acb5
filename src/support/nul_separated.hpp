#pragma once
// The items of Git's NUL-separated output (`-z`), a trailing NUL ending the
// last one.

#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::support {

inline std::vector<std::string> nul_separated(std::string_view output) {
  std::vector<std::string> items;
  while (!output.empty()) {
    const auto end = output.find('\0');
    items.emplace_back(output.substr(0, end));
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return items;
}

}  // namespace quorvanta::support
