/*
 * Looks for programs on disk as regular files. A configured gh path settles the gh lookup by
 * itself, and the command search runs only when none is configured.
 */
#include "process_environment/process_environment.hpp"
#include "support/path_kinds.hpp"
#include "support/search_path.hpp"
#include "terminal/resolve_command_path.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::process_environment {
bool executable_on_path(const std::vector<std::string>& names) {
  for (const auto& directory : support::split_search_path(augmented_path())) {
    for (const auto& name : names) {
      if (support::names_regular_file(std::filesystem::path(directory) / name)) return true;
    }
  }
  return false;
}

std::optional<std::filesystem::path> gh_executable() {
  if (auto configured = tool_configuration::configured_gh_path()) {
    // A configured path that names no regular file gives none and does not fall through to the
    // search, so another gh never stands in for the configured one.
    if (support::names_regular_file(*configured)) return configured;
    return std::nullopt;
  }
  return terminal::resolve_command_path("", "gh");
}

}  // namespace quorvanta::process_environment
