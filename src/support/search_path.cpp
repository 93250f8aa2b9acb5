#include "support/search_path.hpp"

namespace quorvanta::support {

std::vector<std::string> split_search_path(std::string_view value) {
  std::vector<std::string> entries;
  for (;;) {
    const auto colon = value.find(':');
    entries.emplace_back(value.substr(0, colon));
    if (colon == std::string_view::npos) return entries;
    value.remove_prefix(colon + 1);
  }
}

std::expected<std::string, std::string> join_search_path(const std::vector<std::string>& entries) {
  std::string joined;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (entries[index].find(':') != std::string::npos) {
      return std::unexpected(std::string("path segment contains separator `:`"));
    }
    if (index > 0) joined += ':';
    joined += entries[index];
  }
  return joined;
}

}  // namespace quorvanta::support
