#pragma once
// Conversion of one JSON argument value into the type a handler declares.
//
// Supported: strings, paths, booleans, unsigned integers of 16, 32 and 64 bits
// (and size_t), lists of strings, paths and bytes, JSON passed through
// untouched, std::optional of any of these (absent or null is empty), and any
// record type with `static std::expected<T, std::string> from_json(const Json&)`.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::commands::arguments {

// The reader's wording for a value of the wrong kind: "invalid type: string
// \"x\", expected a boolean".
std::string describe_value(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);

// An enumerated value: its name as a string, or an object whose single key is
// the name and whose value is null. Answers the name, which is one of `names`.
std::expected<std::string, std::string> decode_variant_name(
    const Json& value, std::initializer_list<std::string_view> names);

template <typename T>
struct Decoder;

template <>
struct Decoder<std::string> {
  static std::expected<std::string, std::string> decode(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
  }
};

template <>
struct Decoder<std::filesystem::path> {
  static std::expected<std::filesystem::path, std::string> decode(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "path string"));
    return std::filesystem::path(value.get<std::string>());
  }
};

template <>
struct Decoder<bool> {
  static std::expected<bool, std::string> decode(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
  }
};

template <typename T>
  requires(std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
struct Decoder<T> {
  static std::expected<T, std::string> decode(const Json& value) {
    if (auto number = support::json::as_unsigned<T>(value)) return *number;
    const std::string expected = "u" + std::to_string(sizeof(T) * 8);
    if (value.is_number_integer()) return std::unexpected(invalid_value(value, expected));
    return std::unexpected(invalid_type(value, expected));
  }
};

template <>
struct Decoder<Json> {
  static std::expected<Json, std::string> decode(const Json& value) { return value; }
};

template <typename T>
struct Decoder<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> decode(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
      auto item = Decoder<T>::decode(value[index]);
      if (!item) return std::unexpected("item " + std::to_string(index) + ": " + item.error());
      items.push_back(std::move(*item));
    }
    return items;
  }
};

template <typename T>
  requires requires(const Json& value) {
    { T::from_json(value) } -> std::same_as<std::expected<T, std::string>>;
  }
struct Decoder<T> {
  static std::expected<T, std::string> decode(const Json& value) { return T::from_json(value); }
};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// Looks `key` up in the argument object and decodes it. The error is the
// reason, without the key or the command (the dispatcher adds those).
enum class Failure { Missing, Invalid };
struct DecodeError {
  Failure failure;
  std::string reason;
};

template <typename T>
std::expected<T, DecodeError> decode_key(const Json& object, std::string_view key) {
  const auto found = object.is_object() ? object.find(key) : object.end();
  const bool absent = !object.is_object() || found == object.end() || found->is_null();
  if constexpr (is_optional<T>::value) {
    if (absent) return T{};
    auto value = Decoder<typename T::value_type>::decode(*found);
    if (!value) return std::unexpected(DecodeError{Failure::Invalid, value.error()});
    return T(std::move(*value));
  } else if constexpr (std::is_same_v<T, Json>) {
    if (!object.is_object() || found == object.end()) {
      return std::unexpected(DecodeError{Failure::Missing, {}});
    }
    return *found;
  } else {
    if (!object.is_object() || found == object.end()) {
      return std::unexpected(DecodeError{Failure::Missing, {}});
    }
    auto value = Decoder<T>::decode(*found);
    if (!value) return std::unexpected(DecodeError{Failure::Invalid, value.error()});
    return std::move(*value);
  }
}

}  // namespace quorvanta::commands::arguments
