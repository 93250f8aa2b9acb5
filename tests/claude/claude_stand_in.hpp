#pragma once
// A stand-in for the `claude` program, run by the test binary itself.
//
// Tests write a transcript and a script that runs
//   <test binary> --claude-stand-in <transcript> "$@"
// and pass the script as Claude Code's executable. The stand-in answers
// `--version`, records its arguments and environment next to the transcript
// (<transcript>.argv, <transcript>.env, <transcript>.pid) and plays the
// transcript, one directive a line:
//   read LINE          the next input line must equal LINE ("$ID" matches a
//                      control request ID and remembers it)
//   write LINE         writes LINE ("$ID" replaced) and a line feed
//   stderr TEXT        writes TEXT and a line feed to standard error
//   prompt LINE        starts the prompt server from --mcp-config once, then
//                      writes LINE to it
//   prompt-reply LINE  the prompt server's next output line must equal LINE
//   background SECONDS leaves `sleep SECONDS` running on our output (its pid in
//                      <transcript>.background)
//   drain              reads input to its end
//   exit CODE          exits
// A mismatch exits with status 3 and both lines on standard error; the end of
// the transcript exits with status 0.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvanta::claude::test {

inline constexpr std::string_view kStandInMarker = "--claude-stand-in";

// Runs the stand-in when the arguments select it; its exit status, or none.
std::optional<int> run_claude_stand_in(std::span<const std::string> arguments);

}  // namespace quorvanta::claude::test
