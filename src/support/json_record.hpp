#pragma once
// Records read from JSON: an object whose fields are read by key (a missing
// required key is refused, an optional one reads as null, other keys are
// ignored) or a JSON array of all the field values in order. The refusals
// use the JSON reader's wording ("missing field `x`", "invalid length 3,
// expected struct T with 8 elements").

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::support::json {

// The field values in the order of `keys`; `required` counts the leading
// keys that must be present in the object form.
std::expected<std::vector<Json>, std::string> record_values(
    const Json& value, std::string_view name, std::initializer_list<std::string_view> keys,
    std::size_t required);

}  // namespace quorvanta::support::json
