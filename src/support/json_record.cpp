#include "support/json_record.hpp"

#include <fmt/format.h>

#include "support/json_enum.hpp"

namespace quorvanta::support::json {

std::expected<std::vector<Json>, std::string> record_values(
    const Json& value, std::string_view name, std::initializer_list<std::string_view> keys,
    std::size_t required) {
  const auto expected_name = fmt::format("struct {}", name);
  std::vector<Json> values;
  if (value.is_array()) {
    if (value.size() < keys.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} element{}",
                                         value.size(), expected_name, keys.size(),
                                         keys.size() == 1 ? "" : "s"));
    }
    if (value.size() > keys.size()) {
      return std::unexpected(
          fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    values.assign(value.begin(), value.end());
    return values;
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, expected_name));
  std::size_t index = 0;
  for (const auto key : keys) {
    const auto found = value.find(key);
    if (found == value.end()) {
      if (index < required) return std::unexpected(fmt::format("missing field `{}`", key));
      values.emplace_back(nullptr);
    } else {
      values.push_back(*found);
    }
    ++index;
  }
  return values;
}

}  // namespace quorvanta::support::json
