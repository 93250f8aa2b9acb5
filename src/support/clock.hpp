#pragma once
// Wall-clock readings in the forms the logs and records store.

#include <chrono>
#include <cstdint>
#include <string>

namespace quorvanta::support::clock {

// Milliseconds since 1970-01-01T00:00:00Z; 0 when the clock reads earlier.
std::uint64_t unix_millis_now();

// YYYY-MM-DDTHH:MM:SSZ for whole seconds since the epoch (negative counts as 0).
std::string utc_timestamp(std::int64_t seconds_since_epoch);
std::string utc_timestamp_now();

// Whole milliseconds of a duration, fractions dropped.
inline std::uint64_t whole_millis(std::chrono::steady_clock::duration elapsed) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

}  // namespace quorvanta::support::clock
