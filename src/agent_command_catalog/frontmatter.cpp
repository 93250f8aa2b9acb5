#include "agent_command_catalog/agent_command_catalog.hpp"
#include "support/utf8.hpp"

namespace quorvanta::agent_command_catalog {

std::string_view trim_quotes(std::string_view text) {
  const auto is_quote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> frontmatter_value(std::string_view text, std::string_view key) {
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);

    const auto trimmed = support::utf8::trim(line);
    if (first) {
      if (trimmed != "---") return std::nullopt;
      first = false;
      continue;
    }
    if (trimmed == "---") break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (support::utf8::trim(line.substr(0, colon)) != key) continue;
    const auto value = trim_quotes(support::utf8::trim(line.substr(colon + 1)));
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace quorvanta::agent_command_catalog
