#pragma once
// The three kinds of reference the history view shows, in their list order.

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::reference_filter {

enum class ReferenceKind : std::uint8_t { Branch, Remote, Tag };

// "branch", "remote" or "tag".
std::string_view kind_name(ReferenceKind kind);

void to_json(Json& json, ReferenceKind kind);
// An absent kind is written as null.
Json optional_kind_json(const std::optional<ReferenceKind>& kind);

}  // namespace quorvanta::reference_filter
