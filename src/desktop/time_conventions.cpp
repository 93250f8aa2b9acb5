/*
 * Derives the clock and the date pattern from ICU's short formats for a locale, reading the hour
 * style out of the time pattern's letters. The locale name is first cut to its language and
 * region, and the C and POSIX names are answered without asking ICU. Where ICU gives no format,
 * the same ISO-like date and 24-hour clock serve as the fallback.
 */
#include "desktop/time_conventions.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <memory>

namespace quorvanta::desktop {
namespace {

// "de_DE.UTF-8@euro" → "de_DE".
std::string_view without_codeset(std::string_view name) {
  return name.substr(0, name.find_first_of(".@"));
}

std::string pattern_of(const icu::DateFormat* format) {
  const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format);
  // Only SimpleDateFormat can give its pattern; for another kind the text is empty, which the hour
  // test reads as a 24-hour clock.
  if (simple == nullptr) return {};
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  std::string text;
  pattern.toUTF8String(text);
  return text;
}

// Whether a time pattern counts hours 1–12 ("h", "K") outside quoted text.
bool has_twelve_hour_field(std::string_view pattern) {
  bool quoted = false;
  for (const char letter : pattern) {
    // In "HH 'h' mm" the quoted h is literal text and is passed over. A doubled quote, which
    // stands for an apostrophe, flips the flag twice and so leaves it as it was.
    if (letter == '\'') quoted = !quoted;
    if (!quoted && (letter == 'h' || letter == 'K')) return true;
  }
  return false;
}

}  // namespace

std::string time_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

TimeConventions time_conventions(std::string_view locale_name) {
  const auto name = without_codeset(locale_name);
  // Tested after the cut, so "C.UTF-8" is covered as well.
  if (name.empty() || name == "C" || name == "POSIX") return {true, "y-MM-dd"};
  const icu::Locale locale(std::string(name).c_str());
  const std::unique_ptr<icu::DateFormat> date(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  const std::unique_ptr<icu::DateFormat> time(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  TimeConventions conventions;
  conventions.short_date_pattern = date ? pattern_of(date.get()) : "y-MM-dd";
  conventions.twenty_four_hour = !time || !has_twelve_hour_field(pattern_of(time.get()));
  return conventions;
}

}  // namespace quorvanta::desktop
