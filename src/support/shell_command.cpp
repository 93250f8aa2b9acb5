#include "support/shell_command.hpp"

#include "support/utf8.hpp"

namespace quorvanta::support {

std::string shell_command_text(const std::filesystem::path& executable, std::string_view marker) {
  std::string quoted = "'";
  for (char c : utf8::path_text(executable)) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "' ";
  quoted += marker;
  return quoted;
}

}  // namespace quorvanta::support
