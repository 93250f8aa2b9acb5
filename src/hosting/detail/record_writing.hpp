#pragma once
// Small pieces shared by the writers of hosting records.

#include <optional>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::hosting::detail {

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The records as a JSON array, each written by its own to_json.
template <typename T>
Json list(const std::vector<T>& records) {
  Json array = Json::array();
  for (const auto& record : records) array.push_back(to_json(record));
  return array;
}

}  // namespace quorvanta::hosting::detail
