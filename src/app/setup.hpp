#pragma once
// The set-up step: initialises the process-wide services in a fixed order and
// registers the application state. The window layer calls it once, on the
// main thread, before it delivers any command.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app/application.hpp"

namespace quorvanta::app {

// The first argument after the program name that names an existing file or
// directory (symbolic links followed), exactly as written.
std::optional<std::filesystem::path> startup_repository(std::span<const std::string> arguments);

// Runs the set-up steps. `resource_directory` is where the installation keeps
// files beside the executable.
std::expected<void, std::string> run_setup(Application& app, std::span<const std::string> arguments,
                                           const std::filesystem::path& configuration_directory,
                                           const std::filesystem::path& resource_directory);

}  // namespace quorvanta::app
