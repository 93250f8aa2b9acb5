#pragma once
// The one writer of hosting records: a record is written as a JSON object
// whose fields stand in the order given, each value written by one rule.
//
//   return detail::record({{"name", step.name}, {"conclusion", step.conclusion}});

#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::hosting::detail {

// A record type: one with its own to_json beside it.
template <typename T>
concept WrittenRecord = requires(const T& record) {
  { to_json(record) } -> std::convertible_to<Json>;
};

// A field's value: an absent optional as null, a record by its own to_json,
// a list of records as an array of them, anything else as JSON writes it.
template <typename T>
Json field_value(const T& value);
template <typename T>
Json field_value(const std::optional<T>& value);
template <WrittenRecord T>
Json field_value(const std::vector<T>& records);

template <typename T>
Json field_value(const std::optional<T>& value) {
  return value ? field_value(*value) : Json(nullptr);
}

template <WrittenRecord T>
Json field_value(const std::vector<T>& records) {
  Json array = Json::array();
  for (const auto& record : records) array.push_back(to_json(record));
  return array;
}

template <typename T>
Json field_value(const T& value) {
  if constexpr (WrittenRecord<T>) {
    return to_json(value);
  } else {
    return Json(value);
  }
}

struct Field {
  template <typename T>
  Field(std::string_view key, const T& value) : key(key), value(field_value(value)) {}

  std::string_view key;
  Json value;
};

inline Json record(std::initializer_list<Field> fields) {
  Json json = Json::object();
  for (const auto& field : fields) json[std::string(field.key)] = field.value;
  return json;
}

}  // namespace quorvanta::hosting::detail
