#include "claude/session_reader.hpp"

#include <poll.h>

#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "claude/claude_event.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::claude {
namespace {

bool rejected_an_option(std::string_view errors) {
  for (const char* phrase : {"unknown option", "Unknown option", "unrecognized option"}) {
    if (errors.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

// Waits for the child without holding its lock for long, so that a stop can
// still kill it; gives up on the stop signal.
void await_exit(const agent_process::SharedChild& child, int stop_signal) {
  for (;;) {
    {
      auto locked = child->lock();
      if (locked.was_poisoned()) return;
      const auto exited = locked->try_wait();
      if (!exited || exited->has_value()) return;
    }
    pollfd watched{stop_signal, POLLIN, 0};
    if (::poll(&watched, stop_signal >= 0 ? 1 : 0, 20) > 0) return;
  }
}

}  // namespace

std::string standard_error_text(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const auto feed = bytes.find('\n');
    std::string_view line = bytes.substr(0, feed);
    bytes.remove_prefix(feed == std::string_view::npos ? bytes.size() : feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!support::utf8::is_valid(line) || support::utf8::trim(line).empty()) continue;
    if (!text.empty()) text.push_back('\n');
    text.append(line);
  }
  return text;
}

void run_session_reader(const EventStreamContext& context, support::UniqueFd output,
                        support::UniqueFd errors, int stop_signal) {
  // Standard error is drained from the start so that a child writing much
  // of it never stalls; it is reported once the output has ended.
  std::string error_bytes;
  const auto drain_errors = [&error_bytes, fd = errors.get(), stop_signal] {
    support::BufferedReader reader(fd);
    reader.set_stop_signal(stop_signal);
    while (reader.fill()) {
      error_bytes.append(reader.buffered());
      reader.consume(reader.buffered().size());
    }
  };
  std::optional<std::thread> drain;
  try {
    drain.emplace(drain_errors);
  } catch (const std::system_error&) {
    // Without a thread of its own, standard error is read after the output.
  }
  support::BufferedReader reader(output.get());
  reader.set_stop_signal(stop_signal);
  const bool confirmed = read_events(reader, context);
  if (drain) {
    drain->join();
  } else {
    drain_errors();
  }

  const std::string errors_text = standard_error_text(error_bytes);
  if (!confirmed) {
    if (rejected_an_option(errors_text)) {
      tool_compatibility::record_agent_capability("claude", context.executable, "claude_session",
                                                  "unsupported",
                                                  "Claude Code rejected a required CLI option.");
    } else {
      tool_compatibility::record_agent_capability(
          "claude", context.executable, "claude_session", "unverified",
          "The session ended before Claude Code confirmed its stream-json protocol.");
    }
  }
  if (!errors_text.empty()) {
    emit(context.app, context.event_name,
         ClaudeEvent{.session_id = context.session_id, .kind = "error", .text = errors_text});
  }
  await_exit(context.child, stop_signal);
}

}  // namespace quorvanta::claude
