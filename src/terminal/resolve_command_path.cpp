/*
 * Picks the configured name or the default, then either checks it as a path or searches the
 * augmented PATH for it.
 */
#include "terminal/resolve_command_path.hpp"

#include "process_environment/process_environment.hpp"
#include "support/path_kinds.hpp"
#include "support/search_path.hpp"
#include "support/utf8.hpp"

namespace quorvanta::terminal {
std::optional<std::filesystem::path> resolve_command_path(std::string_view configured,
                                                          std::string_view default_name) {
  const auto trimmed = support::utf8::trim(configured);
  const std::filesystem::path candidate(trimmed.empty() ? default_name : trimmed);
  if (candidate.native().find('/') != std::string::npos) {
    // A path that names no regular file ends the search; neither the PATH nor the default name is
    // tried.
    if (support::names_regular_file(candidate)) return candidate;
    return std::nullopt;
  }
  // Directories are tried in order and the first match wins.
  for (const auto& directory : support::split_search_path(process_environment::augmented_path())) {
    auto path = std::filesystem::path(directory) / candidate;
    if (support::names_regular_file(path)) return path;
  }
  return std::nullopt;
}

}  // namespace quorvanta::terminal
