#pragma once
// The install id: 32 random hexadecimal digits kept in `install-id` in the
// configuration directory (mode 0600), created on first use. It tells the
// update service one installation's requests apart and says nothing else.

#include <expected>
#include <filesystem>
#include <string>

namespace quorvanta::updater {

inline constexpr char kInstallIdFileName[] = "install-id";

// Reads the id, or creates it (with the configuration directory) when the
// file is missing or does not hold an id. Two processes asking at once get
// the same id.
std::expected<std::string, std::string> install_id(const std::filesystem::path& configuration_directory);

}  // namespace quorvanta::updater
