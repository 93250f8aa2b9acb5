#include "support/decimal.hpp"

#include <limits>

namespace quorvanta::support::decimal {
namespace {

// Digits only; the magnitude up to `limit`.
std::expected<std::uint64_t, DecimalError> magnitude(std::string_view digits, std::uint64_t limit) {
  if (digits.empty()) return std::unexpected(DecimalError::InvalidDigit);
  std::uint64_t value = 0;
  // Read left to right; the first problem met is the one reported.
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(DecimalError::InvalidDigit);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digit > limit || value > (limit - digit) / 10) return std::unexpected(DecimalError::Overflow);
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string_view describe(DecimalError error) {
  switch (error) {
    case DecimalError::Empty:
      return "cannot parse integer from empty string";
    case DecimalError::InvalidDigit:
      return "invalid digit found in string";
    case DecimalError::Overflow:
      return "number too large to fit in target type";
  }
  return "invalid digit found in string";
}

std::expected<std::int64_t, DecimalError> parse_signed(std::string_view text) {
  if (text.empty()) return std::unexpected(DecimalError::Empty);
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  auto value = magnitude(text, negative ? kMax + 1 : kMax);
  if (!value) return std::unexpected(value.error());
  if (!negative) return static_cast<std::int64_t>(*value);
  return *value == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                            : -static_cast<std::int64_t>(*value);
}

std::expected<std::uint64_t, DecimalError> parse_unsigned(std::string_view text,
                                                          std::uint64_t maximum) {
  if (text.empty()) return std::unexpected(DecimalError::Empty);
  if (text.front() == '+') text.remove_prefix(1);
  return magnitude(text, maximum);
}

}  // namespace quorvanta::support::decimal
