#pragma once
// The opt-in diagnostics log: one line per event in logs/app-diagnostics.log
// of the configuration directory, rotated to .log.1 at 2,588,672 bytes.
// Writing it never fails its caller; while it is off a call costs one flag test.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvanta::app_diagnostics {

// Reads the switch file and looks for "-v" among the process arguments (the
// program name included); sets the log directory once.
void initialize(const std::filesystem::path& configuration_directory,
                std::span<const std::string> process_arguments);

// Turns diagnostics on or off and persists the choice; returns whether -v forces them on.
bool configure(bool enabled);

// Records one event if diagnostics are on. Safe from any thread.
void log(std::string_view event_key, std::string_view message);

[[nodiscard]] bool enabled();

// Whether the log is on and whether "-v" forced it, as a value, for a caller
// that turns diagnostics on for a while and then puts back what it found (a
// test). Putting back writes no switch file.
struct Switches {
  bool enabled = false;
  bool verbose = false;
  bool operator==(const Switches&) const = default;
};
[[nodiscard]] Switches switches();
void put_back(Switches switches);

// The log file's path once initialised.
std::optional<std::filesystem::path> log_file_path();

}  // namespace quorvanta::app_diagnostics
