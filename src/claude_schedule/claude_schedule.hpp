#pragma once
// Claude Code's scheduled wake-ups, followed from its stream records, and the
// test that tells records of the main conversation from sub-agent ones.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "support/json.hpp"

namespace quorvanta::claude_schedule {

// True for a record of the main conversation: no non-empty parent tool use
// or agent member, and not marked as a side chain.
bool is_root_event(const Json& record);

class ScheduledWakeup {
 public:
  static constexpr std::size_t kMaxTracked = 128;

  // The pending state the record set, or none when it set none.
  std::optional<bool> observe(const Json& record);

  [[nodiscard]] bool pending() const { return pending_; }
  void clear_pending() { pending_ = false; }

 private:
  void track_calls(const Json& content);
  std::optional<bool> settle_results(const Json& content);

  std::map<std::string, bool> calls_;  // ScheduleWakeup tool-use id → stop flag
  bool pending_ = false;
};

}  // namespace quorvanta::claude_schedule
