#pragma once
// Strict decimal numbers as Git prints them: an optional sign, at least one
// digit and nothing else (no white space).

#include <cstdint>
#include <expected>
#include <string_view>

namespace quorvanta::support::decimal {

enum class DecimalError {
  Empty,         // no text at all
  InvalidDigit,  // any other character, a lone sign, or "-" before an unsigned number
  Overflow,      // out of range
};

// The reader's wording of the failure ("invalid digit found in string", ...).
std::string_view describe(DecimalError error);

// An optional "+" or "-", then digits.
std::expected<std::int64_t, DecimalError> parse_signed(std::string_view text);
// An optional "+", then digits; at most `maximum`.
std::expected<std::uint64_t, DecimalError> parse_unsigned(std::string_view text,
                                                          std::uint64_t maximum = UINT64_MAX);

}  // namespace quorvanta::support::decimal
