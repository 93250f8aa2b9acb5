#pragma once
// The content of repositories.json and its file form: pretty-printed with
// two-space indentation, no line feed at the end.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::repository {

inline constexpr std::uint32_t kSettingsVersion = 2;

struct RepositorySettings {
  std::uint32_t version = kSettingsVersion;
  std::optional<std::filesystem::path> last_repository;
  std::vector<std::filesystem::path> recent_paths;  // most recent first
  std::vector<std::filesystem::path> open_paths;    // tab order
  std::optional<std::filesystem::path> active_repository;
};

// Reads the file's text. Keys may come in any order; unknown keys are
// ignored; a missing key takes its default (version 0, no paths); a key given
// twice is refused. The error is the reader's description.
std::expected<RepositorySettings, std::string> parse_repository_settings(std::string_view text);

// The file's text, or "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> write_repository_settings(
    const RepositorySettings& settings);

// Loads the settings file; a file that cannot be looked at gives the empty
// settings, one that cannot be read or parsed a SettingsRead error.
std::expected<RepositorySettings, RepositoryError> load_repository_settings(
    const std::filesystem::path& file);

// Saves through a temporary sibling renamed over the file, so an interrupted
// save leaves the old file or the new one, never half of one.
std::expected<void, RepositoryError> save_repository_settings(const std::filesystem::path& file,
                                                              const RepositorySettings& settings);

}  // namespace quorvanta::repository
