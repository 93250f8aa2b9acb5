#pragma once
// The hosting commands behind a Dispatcher, as the window calls them, with a
// stand-in `gh` and shortened deadlines.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "commands/hosting.hpp"
#include "hosting/gh_stand_in.hpp"
#include "support/test_app.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::testing {

inline commands::CommandRegistry hosting_registry(const hosting::GhRunLimits& limits) {
  commands::CommandRegistry registry;
  commands::register_hosting_commands_with(registry, limits);
  return registry;
}

inline hosting::GhRunLimits short_gh_limits() {
  using namespace std::chrono_literals;
  hosting::GhRunLimits limits;
  limits.api_deadline = 500ms;
  limits.workflow_deadline = 500ms;
  limits.job_log_deadline = 500ms;
  limits.inbox_deadline = 500ms;
  return limits;
}

struct HostingHarness {
  // The real deadlines by default, so that a busy machine never times out a
  // run that should succeed; tests of time-outs pass short ones.
  explicit HostingHarness(const hosting::GhRunLimits& limits = {})
      : dispatcher(handle, hosting_registry(limits), 2, 2) {}

  commands::Answer call(std::string_view name, Json arguments) {
    return dispatcher.call(name, std::move(arguments));
  }
  std::optional<tool_compatibility::ProtocolObservation> observation(std::string_view id) const {
    return tool_compatibility::observation("gh", support::utf8::path_text(gh.executable()), id);
  }

  GhStandIn gh;
  RecordingEventSink events;
  app::Application handle{events};
  commands::Dispatcher dispatcher;
};

// The status and detail of an observation, for comparisons.
inline std::pair<tool_compatibility::CapabilityStatus, std::string> verdict(
    const std::optional<tool_compatibility::ProtocolObservation>& observation) {
  if (!observation) return {tool_compatibility::CapabilityStatus::Unverified, "<none>"};
  return {observation->status, observation->detail};
}

}  // namespace quorvanta::testing
