#include "support/working_directory.hpp"

#include <fmt/format.h>

#include "support/argument_text.hpp"

namespace quorvanta::support {

std::optional<std::string> unusable_working_directory(std::string_view cwd,
                                                      std::string_view label) {
  if (auto refusal = argument_text::line_breaking(cwd, label)) return refusal;
  if (!cwd.starts_with('/')) return fmt::format("{} must be an absolute path", label);
  return std::nullopt;
}

}  // namespace quorvanta::support
