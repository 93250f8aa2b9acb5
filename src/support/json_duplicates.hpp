#pragma once
// Strict JSON reading where only some objects refuse a member given twice:
// a format that keeps members it does not read as they came, whatever they
// hold, while its own objects stay strict.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "support/json.hpp"

namespace quorvanta::support::json {

// One step from the document root to a value: a member key or an array index.
using PathStep = std::variant<std::string, std::size_t>;

// Whether the object at `path` refuses a repeated member.
using RefusesDuplicates = std::function<bool(std::span<const PathStep> path)>;

// As parse_strict (trailing text refused), with repeated members refused only
// in the objects `refuses` names.
std::expected<Json, std::string> parse_strict_where(std::string_view text,
                                                    const RefusesDuplicates& refuses);

}  // namespace quorvanta::support::json
