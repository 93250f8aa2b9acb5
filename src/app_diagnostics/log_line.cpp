#include "app_diagnostics/log_line.hpp"

#include "support/redact.hpp"
#include "support/utf8.hpp"

namespace quorvanta::app_diagnostics {
namespace {

// Control characters written as escapes, so that a field (a file name with a
// line feed, say) can never start a line of its own or hide part of one.
void append_escaped(std::string& line, std::string_view field) {
  constexpr char kHex[] = "0123456789abcdef";
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      line.push_back(c);
    } else if (c == '\n') {
      line.append("\\n");
    } else if (c == '\r') {
      line.append("\\r");
    } else if (c == '\t') {
      line.append("\\t");
    } else {
      line.append("\\x").push_back(kHex[byte >> 4]);
      line.push_back(kHex[byte & 0xf]);
    }
  }
}

}  // namespace

std::string format_line(std::string_view timestamp, std::string_view key, std::string_view message) {
  std::string line;
  line.reserve(timestamp.size() + key.size() + message.size() + 2);
  // A credential in a URL never reaches the file, whatever the event.
  line.append(timestamp).append(" ");
  append_escaped(line, key);
  line.append(" ");
  append_escaped(line, support::redact_credentials(message));
  if (line.size() <= kMaxLineBytes) return line;
  constexpr std::string_view marker = " [truncated]";
  std::string cut(support::utf8::truncate_at_boundary(line, kMaxLineBytes - marker.size()));
  cut.append(marker);
  return cut;
}

}  // namespace quorvanta::app_diagnostics
