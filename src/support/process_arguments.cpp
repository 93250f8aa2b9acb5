#include "support/process_arguments.hpp"

#include "support/files.hpp"

namespace quorvanta::support {

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
  const auto command_line = files::read_all("/proc/self/cmdline");
  if (!command_line) return arguments;
  std::string_view rest = *command_line;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return arguments;
}

}  // namespace quorvanta::support
