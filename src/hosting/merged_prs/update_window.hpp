#pragma once
// The time window of a merged-pull-request search, as the interface sends it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::hosting::merged_prs {

// Exactly YYYY-MM-DDTHH:MM:SSZ with month 01-12, day 01-31 (whatever the
// month), hour 00-23, minute and second 00-59; any four-digit year.
bool valid_update_timestamp(std::string_view text);

// Acceptable are no window and no cursor at all (the markers), or both ends
// in order (equal allowed) with a cursor absent or of 1 to 4,096 bytes;
// anything else is "Invalid merged-PR update window or cursor.".
std::expected<void, std::string> validate_update_window(const std::optional<std::string>& since,
                                                        const std::optional<std::string>& until,
                                                        const std::optional<std::string>& cursor);

}  // namespace quorvanta::hosting::merged_prs
