#include "support/clock.hpp"

#include <fmt/format.h>

namespace quorvanta::support::clock {

std::uint64_t unix_millis_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

std::string utc_timestamp(std::int64_t seconds_since_epoch) {
  if (seconds_since_epoch < 0) seconds_since_epoch = 0;
  const std::int64_t days = seconds_since_epoch / 86400;
  const std::int64_t seconds_of_day = seconds_since_epoch % 86400;
  // Civil date from days since the epoch: eras of 400 years starting on 1 March.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = shifted / 146097;
  const std::int64_t day_of_era = shifted - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, seconds_of_day / 3600,
                     (seconds_of_day % 3600) / 60, seconds_of_day % 60);
}

std::string utc_timestamp_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return utc_timestamp(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace quorvanta::support::clock
