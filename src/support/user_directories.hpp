#pragma once
// Where this application keeps the user's files: the XDG base directories
// joined with the application identifier, and the home directory.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::support {

inline constexpr std::string_view kApplicationIdentifier = "quorvanta";

// XDG_CONFIG_HOME (else ~/.config) joined with the application identifier.
std::expected<std::filesystem::path, std::string> configuration_directory();

// XDG_CACHE_HOME (else ~/.cache) joined with the application identifier.
std::expected<std::filesystem::path, std::string> cache_directory();

// XDG_DATA_HOME (else ~/.local/share) joined with the application identifier.
std::expected<std::filesystem::path, std::string> data_directory();

// The user's home directory: HOME when it is set and not empty.
std::optional<std::filesystem::path> home_directory();

}  // namespace quorvanta::support
