/*
 * Holds one process-wide switch that threads may set and read concurrently; relaxed ordering
 * suffices because no other data depends on it.
 */
#include "git_command/slow_git_logging.hpp"

#include <atomic>

namespace quorvanta::git_command {
namespace {
std::atomic<bool> SLOW_GIT_LOGGING_ENABLED{false};
}

void set_slow_git_logging_enabled(bool enabled) {
  SLOW_GIT_LOGGING_ENABLED.store(enabled, std::memory_order_relaxed);
}

bool slow_git_logging_enabled() { return SLOW_GIT_LOGGING_ENABLED.load(std::memory_order_relaxed); }

}  // namespace quorvanta::git_command
