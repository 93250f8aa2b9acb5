/*
 * Checks the time window and cursor of a merged-pull-request search as plain text, without parsing
 * dates. The window check relies on the timestamp check, because only texts of that fixed shape
 * can be put in time order by comparing strings.
 */
#include "hosting/merged_prs/update_window.hpp"

namespace quorvanta::hosting::merged_prs {
namespace {

constexpr std::size_t kCursorLimit = 4096;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The two digits at `at`, when they are digits within [low, high].
bool two_digits_within(std::string_view text, std::size_t at, int low, int high) {
  if (!is_digit(text[at]) || !is_digit(text[at + 1])) return false;
  const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return value >= low && value <= high;
}

}  // namespace

bool valid_update_timestamp(std::string_view text) {
  // In the shape a 'd' stands for any digit, and every other character must match exactly.
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !is_digit(text[i]) : text[i] != kShape[i]) return false;
  }
  // The offsets are those of month, day, hour, minute and second in the shape. The length check
  // above keeps both digits of each pair inside the text. A month of "13" passes the shape but
  // fails here, as 13 is above 12.
  return two_digits_within(text, 5, 1, 12) && two_digits_within(text, 8, 1, 31) &&
         two_digits_within(text, 11, 0, 23) && two_digits_within(text, 14, 0, 59) &&
         two_digits_within(text, 17, 0, 59);
}

std::expected<void, std::string> validate_update_window(const std::optional<std::string>& since,
                                                        const std::optional<std::string>& until,
                                                        const std::optional<std::string>& cursor) {
  // A cursor without a window does not pass here and fails below.
  if (!since && !until && !cursor) return {};
  const bool window = since && until && valid_update_timestamp(*since) &&
                      valid_update_timestamp(*until) && *since <= *until;
  const bool cursor_fits = !cursor || (!cursor->empty() && cursor->size() <= kCursorLimit);
  if (window && cursor_fits) return {};
  return std::unexpected(std::string("Invalid merged-PR update window or cursor."));
}

}  // namespace quorvanta::hosting::merged_prs
