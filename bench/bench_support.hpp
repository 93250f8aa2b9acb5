#pragma once
// Pieces the benchmarks share: a Git run that sets up a fixture, and an
// event sink that drops what the commands emit.

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app_events/event_sink.hpp"
#include "support/json.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {

// Runs `git -C where arguments…`; a failure is printed with Git's words.
inline bool git(const std::filesystem::path& where, const std::vector<std::string>& arguments) {
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(where.string());
  for (const auto& argument : arguments) command.arg(argument);
  const auto output = support::run_process(command);
  if (!output || !output->status.success()) {
    fmt::print(stderr, "git {} failed: {}\n", arguments.front(),
               output ? output->stderr_bytes : output.error());
    return false;
  }
  return true;
}

class NullEventSink final : public app_events::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

}  // namespace quorvanta::bench
