/*
 * Checks whether the process environment and the configured tools leave library reads possible,
 * and resolves paths to canonical form. Failures come back as text for the caller to report, and
 * the checks stop at the first obstacle.
 */
#include <cstdlib>
#include <string_view>

#include "read_only_git/read_only_git.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "tool_configuration/tool_configuration.hpp"

extern char** environ;

namespace quorvanta::read_only_git {

std::expected<void, std::string> supported_environment() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An entry without "=" gives npos here, and then the whole entry counts as the name.
    const auto name = support::utf8::decode_lossy(text.substr(0, text.find('=')));
    if (!name.starts_with("GIT_")) continue;
    if (name == "GIT_PAGER" || name == "GIT_OPTIONAL_LOCKS" || name == "GIT_TERMINAL_PROMPT") {
      continue;
    }
    return std::unexpected("Prototype unavailable with " + name + "; use the Git CLI");
  }
  return {};
}

std::expected<void, std::string> qualify_read_environment() {
  if (auto supported = supported_environment(); !supported) return supported;
  // QUORVANTA_GIT counts as soon as it is set, whatever its value.
  if (tool_configuration::configured_git_path() || std::getenv("QUORVANTA_GIT") != nullptr) {
    return std::unexpected(std::string("Custom Git override requires CLI inspection"));
  }
  return {};
}

std::expected<std::filesystem::path, std::string> canonical(const std::filesystem::path& path) {
  std::error_code error;
  // The overload with an error code reports a failure there instead of throwing. The path has to
  // exist, or this is an error.
  auto resolved = std::filesystem::canonical(path, error);
  if (error) return std::unexpected(support::system_error_text(error.value()));
  return resolved;
}

}  // namespace quorvanta::read_only_git
