#include "hosting/response_fields.hpp"

#include <fmt/format.h>

namespace quorvanta::hosting {

const Json* member(const Json& value, std::string_view field) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(field);
  return found == value.end() ? nullptr : &*found;
}

const Json* member_at(const Json& value, std::initializer_list<std::string_view> path) {
  const Json* current = &value;
  for (const auto field : path) {
    current = member(*current, field);
    if (current == nullptr) return nullptr;
  }
  return current;
}

std::string missing_field_message(std::string_view what, std::string_view field) {
  return fmt::format("GitHub {} was missing {}.", what, field);
}

std::expected<std::string, std::string> required_string(const Json& value, std::string_view field,
                                                        std::string_view what) {
  const Json* found = member(value, field);
  if (found == nullptr || !found->is_string()) {
    return std::unexpected(missing_field_message(what, field));
  }
  return found->get<std::string>();
}

std::expected<std::uint64_t, std::string> required_u64(const Json& value, std::string_view field,
                                                       std::string_view what) {
  if (auto number = optional_u64(value, field)) return *number;
  return std::unexpected(missing_field_message(what, field));
}

std::optional<std::string> optional_string(const Json& value, std::string_view field) {
  const Json* found = member(value, field);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::uint64_t> optional_u64(const Json& value, std::string_view field) {
  const Json* found = member(value, field);
  if (found == nullptr) return std::nullopt;
  // A fraction or an exponent makes the reader produce a floating-point
  // number, which is refused even when its value is whole.
  return support::json::as_unsigned<std::uint64_t>(*found);
}

std::expected<std::optional<std::string>, std::string> strict_optional_string(
    const Json& value, std::string_view field, std::string_view what) {
  const Json* found = member(value, field);
  if (found == nullptr || found->is_null()) return std::optional<std::string>();
  if (found->is_string()) return found->get<std::string>();
  return std::unexpected(fmt::format("GitHub returned an unexpected {} {}.", what, field));
}

}  // namespace quorvanta::hosting
