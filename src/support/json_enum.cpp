#include "support/json_enum.hpp"

#include <fmt/format.h>

namespace quorvanta::support::json {
namespace {

std::expected<std::size_t, std::string> index_of(std::string_view name,
                                                 std::span<const std::string_view> names) {
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (names[index] == name) return index;
  }
  std::string expected;
  for (const auto candidate : names) {
    expected += expected.empty() ? "" : ", ";
    expected += fmt::format("`{}`", candidate);
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", name, expected));
}

}  // namespace

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      return fmt::format("string {}", value.dump());
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

std::expected<std::size_t, std::string> unit_variant_index(
    const Json& value, std::span<const std::string_view> names) {
  if (value.is_string()) return index_of(value.get_ref<const std::string&>(), names);
  if (!value.is_object()) return std::unexpected(invalid_type(value, "string or map"));
  if (value.size() != 1) {
    return std::unexpected(std::string("invalid value: map, expected map with a single key"));
  }
  auto index = index_of(value.begin().key(), names);
  if (!index) return index;
  if (!value.begin().value().is_null()) {
    return std::unexpected(invalid_type(value.begin().value(), "unit"));
  }
  return index;
}

}  // namespace quorvanta::support::json
