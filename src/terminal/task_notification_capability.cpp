/*
 * Records that the `claude` program supports task notifications, skipping program files handled
 * before. Each call looks the program up again and builds a key from its path, length and
 * modification time; a key already in the process-wide set ends the call. A program replaced in
 * place gets a new stamp and so is recorded again.
 */
#include "terminal/task_notification_capability.hpp"

#include <set>
#include <string>
#include <utility>

#include "support/poisonable_mutex.hpp"
#include "support/utf8.hpp"
#include "terminal/file_stamp.hpp"
#include "terminal/resolve_command_path.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::terminal {
namespace {

using RecordedProgram = std::pair<std::string, FileStamp>;

struct StampOrder {
  bool operator()(const RecordedProgram& a, const RecordedProgram& b) const {
    const auto key = [](const RecordedProgram& p) {
      return std::tie(p.first, p.second.length, p.second.modified_nanoseconds);
    };
    return key(a) < key(b);
  }
};

// RECORDED_PROGRAMS: the `claude` program files already recorded.
support::PoisonableMutex<std::set<RecordedProgram, StampOrder>> RECORDED_PROGRAMS;

}  // namespace

void record_task_notification_capability() {
  const auto program = resolve_command_path("", "claude");
  if (!program) return;
  const auto stamp = agent_transcript_file_stamp(*program);
  const std::string path_text = support::utf8::path_text(*program);
  if (stamp) {
    auto recorded = RECORDED_PROGRAMS.lock();
    // Inserting claims the file first, so of two threads racing here one records it, and the lock
    // is released before the slow recording.
    if (!recorded->insert({path_text, *stamp}).second) return;
  }
  tool_compatibility::record_agent_capability("claude", *program, kTaskNotificationCheck,
                                              "supported", kTaskNotificationDetail);
}

}  // namespace quorvanta::terminal
