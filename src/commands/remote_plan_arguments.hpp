#pragma once
// The reviewed plans that remote commands take back as arguments: each a JSON
// object read by key (every key required, other keys ignored) or a JSON
// array of its values in field order.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/argument_decoding.hpp"
#include "remote_actions/stack_push.hpp"
#include "remote_actions/tag_reconciliation.hpp"
#include "remote_actions/tags_on_commit.hpp"

namespace quorvanta::commands::arguments {

std::expected<std::uint32_t, std::string> contract_version_field(const Json& value);
std::expected<std::string, std::string> text_field(const Json& value);

// A JSON array whose elements are each read with `element`.
template <typename T, typename Read>
std::expected<std::vector<T>, std::string> list_field(const Json& value, Read element) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> items;
  items.reserve(value.size());
  for (const auto& item : value) {
    auto decoded = element(item);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    items.push_back(std::move(*decoded));
  }
  return items;
}

template <>
struct Decoder<remote_actions::StackPushPlan> {
  static std::expected<remote_actions::StackPushPlan, std::string> decode(const Json& value);
};

template <>
struct Decoder<remote_actions::TagReconciliationPlan> {
  static std::expected<remote_actions::TagReconciliationPlan, std::string> decode(
      const Json& value);
};

template <>
struct Decoder<remote_actions::TagsOnCommitPlan> {
  static std::expected<remote_actions::TagsOnCommitPlan, std::string> decode(const Json& value);
};

}  // namespace quorvanta::commands::arguments
