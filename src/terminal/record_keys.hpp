#pragma once
// Key lookups on records that other programs wrote: a missing key, a value of
// another type and a record that is not an object all read as "not there".

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvanta::terminal {

// A parsed line of an agent's session file.
using Record = nlohmann::json;

// The line parsed as one JSON value; nothing when it does not parse.
std::optional<Record> parse_record(std::string_view line);

// The value under the keys, one object inside the other; nothing when a key is missing.
const Record* find_key(const Record& record, std::initializer_list<std::string_view> keys);

// The value under the keys when it is a string.
const std::string* find_string(const Record& record, std::initializer_list<std::string_view> keys);

// Whether the value under the keys is the given string, or the given boolean.
bool string_equals(const Record& record, std::initializer_list<std::string_view> keys,
                   std::string_view expected);
bool is_true(const Record& record, std::initializer_list<std::string_view> keys);
bool is_false(const Record& record, std::initializer_list<std::string_view> keys);

}  // namespace quorvanta::terminal
