#include "support/user_directories.hpp"

#include <cstdlib>

namespace quorvanta::support {

namespace {

// An absolute value of the XDG variable, else `fallback` under the home
// directory, joined with the application identifier.
std::expected<std::filesystem::path, std::string> user_directory(const char* variable,
                                                                 std::string_view fallback,
                                                                 std::string_view kind) {
  std::filesystem::path base;
  if (const char* xdg = std::getenv(variable); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (auto home = home_directory()) {
    base = *home / fallback;
  } else {
    return std::unexpected("could not resolve the " + std::string(kind) +
                           " directory: HOME is not set");
  }
  return base / kApplicationIdentifier;
}

}  // namespace

std::optional<std::filesystem::path> home_directory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

std::expected<std::filesystem::path, std::string> configuration_directory() {
  return user_directory("XDG_CONFIG_HOME", ".config", "configuration");
}

std::expected<std::filesystem::path, std::string> cache_directory() {
  return user_directory("XDG_CACHE_HOME", ".cache", "cache");
}

std::expected<std::filesystem::path, std::string> data_directory() {
  return user_directory("XDG_DATA_HOME", ".local/share", "data");
}

}  // namespace quorvanta::support
