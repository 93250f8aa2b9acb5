#include "app_diagnostics/log_line.hpp"

#include "support/redact.hpp"
#include "support/utf8.hpp"

namespace quorvanta::app_diagnostics {

std::string format_line(std::string_view timestamp, std::string_view key, std::string_view message) {
  std::string line;
  line.reserve(timestamp.size() + key.size() + message.size() + 2);
  // A credential in a URL never reaches the file, whatever the event.
  line.append(timestamp).append(" ").append(key).append(" ").append(support::redact_url_user_info(message));
  if (line.size() <= kMaxLineBytes) return line;
  constexpr std::string_view marker = " [truncated]";
  std::string cut(support::utf8::truncate_at_boundary(line, kMaxLineBytes - marker.size()));
  cut.append(marker);
  return cut;
}

}  // namespace quorvanta::app_diagnostics
