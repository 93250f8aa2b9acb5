#pragma once
// The clock and short date pattern of the locale dates are written in, as
// the desktop takes it: LC_ALL, else LC_TIME, else LANG (the first that is
// set and not empty). The C and POSIX locales write ISO-like dates on a
// 24-hour clock; any other locale's conventions come from ICU's data.

#include <string>
#include <string_view>

namespace quorvanta::desktop {

struct TimeConventions {
  bool twenty_four_hour = true;
  std::string short_date_pattern;  // ICU's pattern, such as "dd.MM.yy" or "M/d/yy"
};

// The locale name dates follow in this process's environment ("C" when none is set).
std::string time_locale_name();

// The conventions of a locale name such as "de_DE.UTF-8", "en_US" or "C".
TimeConventions time_conventions(std::string_view locale_name);

}  // namespace quorvanta::desktop
