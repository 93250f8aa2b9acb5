/*
 * Splits a session's teardown in two, so that the listener can close after the sessions lock is
 * released.
 */
#include "claude/claude_session.hpp"

#include <system_error>

namespace quorvanta::claude {

void abandon_requests(ClaudeSession& session) {
  if (session.pending_requests) {
    auto pending = session.pending_requests->lock();
    // Destroying each sender closes its channel, which wakes its waiter.
    if (!pending.was_poisoned()) pending->clear();
  }
  std::error_code ignored;
  std::filesystem::remove(session.bridge_config_path, ignored);
}

void close_bridge(ClaudeSession& session) {
  if (session.bridge_listener) session.bridge_listener->close();
}

}  // namespace quorvanta::claude
