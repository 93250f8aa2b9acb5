#include "commands/argument_decoding.hpp"

#include <fmt/format.h>

#include <span>

#include "support/json_enum.hpp"

namespace quorvanta::commands::arguments {

// The reader-style texts come from the one JSON enum decoder in support/.
std::string describe_value(const Json& value) { return support::json::describe_value(value); }

std::string invalid_type(const Json& value, std::string_view expected) {
  return support::json::invalid_type(value, expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_value(value), expected);
}

std::expected<std::string, std::string> decode_variant_name(
    const Json& value, std::initializer_list<std::string_view> names) {
  auto index = support::json::unit_variant_index(value, std::span(names.begin(), names.size()));
  if (!index) return std::unexpected(std::move(index.error()));
  return std::string(*(names.begin() + *index));
}

}  // namespace quorvanta::commands::arguments
