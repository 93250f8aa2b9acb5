/*
 * Reads /proc/self/cmdline whole and hands its NUL-separated text on to be split; a failed read
 * yields no arguments.
 */
#include "support/process_arguments.hpp"

#include "support/files.hpp"
#include "support/nul_separated.hpp"

namespace quorvanta::support {

std::vector<std::string> process_arguments() {
  const auto command_line = files::read_all("/proc/self/cmdline");
  if (!command_line) return {};
  return nul_separated(*command_line);
}

}  // namespace quorvanta::support
