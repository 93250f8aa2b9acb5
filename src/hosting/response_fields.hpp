#pragma once
// Strict readers of GitHub's JSON answers. A missing or ill-typed field always
// gives a message of the same form, naming what was read and the field:
// "GitHub workflow run was missing event.".

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::hosting {

// "GitHub {what} was missing {field}."
std::string missing_field_message(std::string_view what, std::string_view field);

// The field of an object (a non-object has no fields), when it is a string.
std::expected<std::string, std::string> required_string(const Json& value, std::string_view field,
                                                        std::string_view what);

// The field when it is a non-negative whole number written without a fraction
// or an exponent that fits 64 bits.
std::expected<std::uint64_t, std::string> required_u64(const Json& value, std::string_view field,
                                                       std::string_view what);

// The field when it is a string; nothing for anything else.
std::optional<std::string> optional_string(const Json& value, std::string_view field);

// The field when it is a non-negative 64-bit whole number; nothing otherwise.
std::optional<std::uint64_t> optional_u64(const Json& value, std::string_view field);

// Absent when the field is missing or null, the text when it is a string, and
// "GitHub returned an unexpected {what} {field}." for any other value.
std::expected<std::optional<std::string>, std::string> strict_optional_string(
    const Json& value, std::string_view field, std::string_view what);

// The member of an object, or nullptr (also for a non-object).
const Json* member(const Json& value, std::string_view field);

// The member reached through members of members ({"author", "login"}), or
// nullptr as soon as one is missing or a value on the way is no object.
const Json* member_at(const Json& value, std::initializer_list<std::string_view> path);

}  // namespace quorvanta::hosting
