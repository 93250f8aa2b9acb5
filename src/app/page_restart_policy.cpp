/*
 * Answers each end of a page with a delay or a stop, from the restarts of the last minute.
 */
#include "app/page_restart_policy.hpp"

namespace quorvanta::app {

PageRestartPolicy::Decision PageRestartPolicy::page_ended(Clock::time_point now) {
  while (!restarts_.empty() && now - restarts_.front() >= kWindow) restarts_.pop_front();
  const auto recent = static_cast<int>(restarts_.size());
  if (stopped_ || recent >= kRestartsPerWindow) {
    // Latched: later ends stop too, even once old restarts expire, until load_again.
    stopped_ = true;
    return Stop{recent + 1};
  }
  restarts_.push_back(now);
  // Doubles with each recent restart: 250, 500, then 1000 ms.
  return Restart{kFirstDelay * (1 << recent)};
}

void PageRestartPolicy::load_again() {
  restarts_.clear();
  stopped_ = false;
}

}  // namespace quorvanta::app
