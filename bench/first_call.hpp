#pragma once
// A command's first call: timed in a new process of the benchmark program,
// which sets the application up as the window does and calls nothing before
// it, so nothing a process keeps (listings, counts, walks) is there yet.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/application.hpp"
#include "support/json.hpp"

namespace quorvanta::bench {

inline constexpr std::string_view kFirstCallOption = "--first-call";

// The application as the window sets it up, over a private configuration
// directory below the fixtures; the text of a failed set-up.
std::expected<void, std::string> set_up_application(const std::filesystem::path& fixtures_directory,
                                                    app::Application& handle);

// Milliseconds of the one call in a new process; none when it failed. The
// process keeps its files (line counts) in `cache_directory`: an empty one is
// a first opening, one an earlier process filled is a second opening. Without
// one, each call gets a new empty directory.
std::optional<double> first_call_ms(const std::filesystem::path& fixtures_directory,
                                    const std::string& command, const Json& arguments,
                                    const std::optional<std::filesystem::path>& cache_directory = std::nullopt);

// The new process's side: `--first-call <fixtures> <command> <arguments JSON>`
// prints the call's milliseconds; exit code 1 when the call failed.
int run_first_call(int argc, char** argv);

}  // namespace quorvanta::bench
