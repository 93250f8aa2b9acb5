#include "commands/argument_decoding.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvanta::commands::arguments {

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

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_value(value), expected);
}

std::expected<std::string, std::string> decode_variant_name(
    const Json& value, std::initializer_list<std::string_view> names) {
  std::string name;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object()) {
    if (value.size() != 1) return std::unexpected(invalid_value(value, "map with a single key"));
    name = value.begin().key();
  } else {
    return std::unexpected(invalid_type(value, "string or map"));
  }
  if (std::ranges::find(names, name) != names.end()) {
    if (value.is_object() && !value.begin().value().is_null()) {
      return std::unexpected(invalid_type(value.begin().value(), "unit"));
    }
    return name;
  }
  std::string accepted;
  for (const auto accepted_name : names) {
    accepted += fmt::format("{}`{}`", accepted.empty() ? "" : ", ", accepted_name);
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", name, accepted));
}

}  // namespace quorvanta::commands::arguments
