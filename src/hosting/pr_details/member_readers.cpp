#include "hosting/pr_details/member_readers.hpp"

#include <fmt/format.h>

#include "hosting/response_fields.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::hosting::pr_details {

std::expected<std::optional<std::string>, std::string> nullable_string(const Json& value,
                                                                       std::string_view key) {
  const Json* found = member(value, key);
  if (found != nullptr && found->is_null()) return std::optional<std::string>();
  if (found != nullptr && found->is_string()) return found->get<std::string>();
  return std::unexpected(fmt::format("GitHub returned unexpected {}.", key));
}

std::expected<std::string, std::string> sha(const Json& value, std::string_view key) {
  auto text = required_string(value, key, "commit");
  if (!text) return text;
  if (!support::revision_text::is_object_id(*text)) {
    return std::unexpected(std::string("GitHub returned an unexpected commit identity."));
  }
  return text;
}

std::expected<bool, std::string> flag(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  if (found == nullptr || !found->is_boolean()) {
    return std::unexpected(fmt::format("GitHub response was missing {}.", key));
  }
  return found->get<bool>();
}

std::expected<const Json*, std::string> nodes(const Json& value, std::string_view key) {
  const Json* found = member_at(value, {key, "nodes"});
  if (found == nullptr || !found->is_array()) {
    return std::unexpected(fmt::format("GitHub response was missing {} nodes.", key));
  }
  return found;
}

std::expected<bool, std::string> complete(const Json& value, std::string_view key) {
  const Json* found = member_at(value, {key, "pageInfo", "hasNextPage"});
  if (found == nullptr || !found->is_boolean()) {
    return std::unexpected(fmt::format("GitHub response was missing {} pagination.", key));
  }
  return !found->get<bool>();
}

}  // namespace quorvanta::hosting::pr_details
