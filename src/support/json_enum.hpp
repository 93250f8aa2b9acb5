#pragma once
// Enumerations as command arguments: the name of one value as a JSON string,
// or an object whose single key is that name and whose value is null. The
// refusal texts name what was found and what was expected, in the reader's
// usual wording ("unknown variant `x`, expected one of `a`, `b`").

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::support::json {

// How a value is named in a refusal: null, boolean `true`, integer `3`,
// floating point `1.5`, string "x", sequence or map.
std::string describe_value(const Json& value);

// "invalid type: <value>, expected <expected>".
std::string invalid_type(const Json& value, std::string_view expected);

// The position in `names` of the value's name.
std::expected<std::size_t, std::string> unit_variant_index(const Json& value,
                                                           std::span<const std::string_view> names);

// The enumerator whose declaration position matches its name in `names`.
template <typename Enum, std::size_t N>
std::expected<Enum, std::string> unit_variant(const Json& value,
                                              const std::array<std::string_view, N>& names) {
  auto index = unit_variant_index(value, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Enum>(*index);
}

}  // namespace quorvanta::support::json
