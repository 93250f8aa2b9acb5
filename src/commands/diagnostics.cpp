// Commands of the diagnostics log.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commands/areas.hpp"
#include "commands/registry.hpp"
#include "git_command/slow_git_logging.hpp"

namespace quorvanta::commands {
namespace {

// Together with the outcomes below, this is the closed list of words that may reach the log. A new
// word must be added here before record_update_check_diagnostic will write it.
constexpr std::array<std::string_view, 4> kUpdateCheckSources = {"manual", "periodic", "startup",
                                                                  "install"};
constexpr std::array<std::string_view, 4> kUpdateCheckOutcomes = {"error", "started", "available",
                                                                   "not_available"};

}  // namespace

void register_diagnostics_commands(CommandRegistry& registry) {
  registry.add(
      "configure_app_diagnostics",
      [](bool enabled) -> Answer {
        const bool forced_on = app_diagnostics::configure(enabled);
        // Reads the resulting state instead of the argument, because configure may leave logging
        // on although false was asked for. It must therefore come after configure, or slow Git
        // logging would follow the old state.
        git_command::set_slow_git_logging_enabled(app_diagnostics::enabled());
        return Json(forced_on);
      },
      "enabled");

  registry.add(
      "record_update_check_diagnostic",
      [](std::string source, std::string outcome) -> Answer {
        // Both words must be known. "manual" with "available" logs "source=manual
        // outcome=available"; "manual" with "done" logs nothing, and the page still gets null, so
        // it can't tell the two apart.
        if (std::ranges::find(kUpdateCheckSources, source) != kUpdateCheckSources.end() &&
            std::ranges::find(kUpdateCheckOutcomes, outcome) != kUpdateCheckOutcomes.end()) {
          app_diagnostics::log("update_check", fmt::format("source={} outcome={}", source, outcome));
        }
        return Json(nullptr);
      },
      "source", "outcome");
}

}  // namespace quorvanta::commands
