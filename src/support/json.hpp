#pragma once
// JSON reading and writing shared by every module.
//
// Answers and settings files use `ordered_json` so keys keep the order the
// records define. The strict reader refuses what a lenient one would guess at:
// a member given twice, trailing text, or a number that does not fit the width
// a field asks for.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace quorvanta {
using Json = nlohmann::ordered_json;
}

namespace quorvanta::support::json {

// Parses one JSON value; a duplicate member anywhere is an error.
std::expected<Json, std::string> parse_strict(std::string_view text);

// Two-space indentation, a space after each colon, no final line feed: the
// form of every settings file this program writes.
std::string to_pretty_text(const Json& value);

// Compact form, invalid UTF-8 in strings replaced rather than refused.
std::string to_compact_text(const Json& value);

// Compact form with every object's keys in ascending byte order, whatever
// order the value holds them in: the form of every line or file this program
// hands to a child process or a socket. Invalid UTF-8 is replaced.
std::string to_sorted_compact_text(const Json& value);

// The value as an unsigned integer of type T when it is a whole number that fits.
template <typename T>
  requires std::is_unsigned_v<T>
std::optional<T> as_unsigned(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<T>::max()) return static_cast<T>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= std::numeric_limits<T>::max()) {
      return static_cast<T>(number);
    }
  }
  return std::nullopt;
}

// Member lookups for reading records: absent and present-but-wrong are told apart.
enum class FieldProblem { Missing, WrongType };
std::string describe(FieldProblem problem, std::string_view key, std::string_view expected_type);

// Reads `key` of `object` as T (string, bool or an unsigned width). A missing
// member gives `fallback` when one is given; `null` counts as missing only for
// optional fields (see optional_string).
template <typename T>
std::expected<T, std::string> field(const Json& object, std::string_view key,
                                    std::optional<T> fallback = std::nullopt);

// Reads an optional string member: absent or null give none.
std::expected<std::optional<std::string>, std::string> optional_string(const Json& object,
                                                                       std::string_view key);

}  // namespace quorvanta::support::json
