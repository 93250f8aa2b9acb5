/*
 * Runs the given Claude Code program once with a fixed prompt and decides from its exit status and
 * its printed JSON lines whether the session worked. Both output pipes are handed to readers
 * before the loop that polls for the exit, and their results are collected after it. The outcome
 * is either success or a single message. The verdict function then picks a status by searching
 * that message for phrases, so the message texts here and the phrases searched for have to change
 * together.
 */
#include "tool_compatibility/claude_probe.hpp"

#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "process_environment/process_environment.hpp"
#include "support/ascii.hpp"
#include "support/json.hpp"
#include "support/path_kinds.hpp"
#include "support/process.hpp"
#include "support/temporary_directory.hpp"
#include "support/text_lines.hpp"
#include "tool_compatibility/probe_output.hpp"

namespace quorvanta::tool_compatibility {
namespace {

using namespace std::chrono_literals;

// Counted from just after the start of the program. The two reader waits come on top, so a run can
// take about 45 + 1 + 1 seconds.
constexpr auto kClaudeProbeDeadline = 45s;
constexpr auto kPollInterval = 30ms;
constexpr auto kReaderWait = 1s;
constexpr std::size_t kFailureLineCharacters = 200;

// claude_probe_verdict finds "invalid stream-json" in this text and "did not return both" in the
// next one. Rewording either turns an "unsupported" verdict into "unverified".
constexpr char kInvalidStream[] = "Claude Code returned invalid stream-json output.";
constexpr char kIncomplete[] = "Claude Code did not return both a session ID and a successful result.";
constexpr char kSessionError[] =
    "Claude Code returned a session error; check authentication and provider availability.";

bool is_string_member(const Json& value, const char* key) {
  const auto found = value.find(key);
  return found != value.end() && found->is_string();
}

// Reads the stream-JSON events of a successful run.
std::expected<void, std::string> judge_events(std::string_view output) {
  // The flags only ever go from false to true, so the order of the events does not matter.
  bool session = false;
  bool error = false;
  bool result = false;
  for (const auto line : support::split_lines(output)) {
    auto value = support::json::parse_strict(line);
    // One line that does not parse fails the whole run, even after a good result, while valid JSON
    // that is not an object is skipped.
    if (!value) return std::unexpected(std::string(kInvalidStream));
    if (!value->is_object()) continue;
    const auto type = value->find("type");
    if (type == value->end() || !type->is_string()) continue;
    if (*type == "system") {
      const auto subtype = value->find("subtype");
      if (subtype == value->end() || *subtype != "init") continue;
      // The sessionId spelling counts only when session_id is absent: a null session_id beside a
      // string sessionId does not mark the session as started.
      if (value->contains("session_id")) {
        session = session || is_string_member(*value, "session_id");
      } else {
        session = session || is_string_member(*value, "sessionId");
      }
    } else if (*type == "result") {
      const auto is_error = value->find("is_error");
      if (is_error == value->end() || !is_error->is_boolean()) continue;
      if (is_error->get<bool>()) {
        error = true;
      } else if (is_string_member(*value, "result")) {
        result = true;
      }
    }
  }
  // An error outweighs a successful result seen before or after it.
  if (error) return std::unexpected(std::string(kSessionError));
  if (session && result) return {};
  return std::unexpected(std::string(kIncomplete));
}

}  // namespace

std::expected<void, std::string> probe_claude_session(std::string_view executable) {
  // It runs in a private empty directory of its own, never in the shared
  // temporary folder, where another account could leave project files that
  // Claude Code would read as this project's.
  auto directory = support::TemporaryDirectory::create("quorvanta-claude-probe-");
  if (!directory) return std::unexpected("Could not prepare a folder for Claude Code: " + directory.error());
  auto command =
      process_environment::background_command(support::program_from_here(std::string(executable)));
  for (const char* argument : {"--print", "Reply with exactly OK.", "--output-format", "stream-json", "--verbose",
                               "--model", "haiku", "--effort", "low", "--safe-mode", "--tools", "",
                               "--disallowedTools", "mcp__*", "--no-session-persistence", "--max-turns", "1",
                               "--max-budget-usd", "0.05"}) {
    command.arg(argument);
  }
  command.working_directory = directory->path();
  command.set_env("PATH", process_environment::augmented_path());
  command.stdin_mode = support::StdinMode::Null;
  command.output_mode = support::OutputMode::Captured;
  auto child = support::ChildProcess::spawn(command);
  if (!child) return std::unexpected("Could not start Claude Code: " + child.error());
  auto out = child->take_stdout();
  if (!out) return std::unexpected(std::string("Claude Code stdout was unavailable."));
  auto err = child->take_stderr();
  if (!err) return std::unexpected(std::string("Claude Code stderr was unavailable."));
  // Reading has to begin before the wait loop: a child blocks once a pipe that nobody drains is
  // full, and would then run into the deadline.
  auto stdout_result = detail::read_whole_stream(std::move(out));
  auto stderr_result = detail::read_whole_stream(std::move(err));

  const auto deadline = std::chrono::steady_clock::now() + kClaudeProbeDeadline;
  support::ExitStatus status;
  for (;;) {
    // Two layers: the outer one fails when waiting itself failed, the inner one is empty while the
    // child still runs.
    auto ended = child->try_wait();
    if (!ended) {
      // The wait after the kill reaps the child, so no zombie process stays behind.
      child->kill();
      (void)child->wait();
      return std::unexpected("Could not wait for Claude Code: " + ended.error());
    }
    if (*ended) {
      status = **ended;
      break;
    }
    // Checked after the exit, so a child found ended on the last poll still counts although the
    // deadline has passed.
    if (std::chrono::steady_clock::now() >= deadline) {
      child->kill();
      (void)child->wait();
      return std::unexpected(std::string("Claude Code check timed out."));
    }
    std::this_thread::sleep_for(kPollInterval);
  }

  // The wait is bounded because a process started by the child can keep the pipe open after the
  // child has ended.
  auto output = detail::result_within(stdout_result, kReaderWait);
  if (!output) return std::unexpected(std::string("Could not read Claude Code output."));
  if (!*output) return std::unexpected("Could not read Claude Code output: " + output->error());
  auto errors = detail::result_within(stderr_result, kReaderWait);
  // Unreadable stderr is no failure of its own, since its text only serves to explain a failed
  // exit.
  const std::string error_text = errors && *errors ? **errors : std::string();

  if (!status.success()) {
    // The first non-blank line of stderr is preferred, then that of stdout, then a fixed text. The
    // verdict sees only what is left after the cut to 200 characters.
    auto line = detail::first_non_blank_line(error_text);
    if (!line) line = detail::first_non_blank_line(**output);
    const std::string chosen = line ? std::string(*line) : "Claude Code exited without a successful result.";
    return std::unexpected(detail::first_characters(chosen, kFailureLineCharacters));
  }
  return judge_events(**output);
}

// The order of the checks decides. "error: Unknown option '--effort'" matches in lower case and
// gives "unverified", because a rejected option says nothing about the stream format. A timeout
// matches no phrase and reaches the last return.
ProbeVerdict claude_probe_verdict(const std::expected<void, std::string>& outcome) {
  if (outcome) {
    return {"supported", "A temporary Haiku session returned the expected stream-json startup and result events."};
  }
  const std::string& message = outcome.error();
  const std::string lower = support::ascii::to_lower(message);
  if (lower.find("unknown option") != std::string::npos || lower.find("unrecognized option") != std::string::npos) {
    return {"unverified", "The installed CLI rejected a check option: " + message};
  }
  if (message.find("invalid stream-json") != std::string::npos || message.find("did not return both") != std::string::npos) {
    return {"unsupported", "The stream-json check returned an incompatible response: " + message};
  }
  return {"unverified", "Temporary session check failed: " + message};
}

}  // namespace quorvanta::tool_compatibility
