/*
 * Parses single lines as JSON and looks up nested values without throwing on unexpected shapes.
 * The string and boolean tests all build on find_key, so they share its handling of missing keys.
 */
#include "terminal/record_keys.hpp"

namespace quorvanta::terminal {

std::optional<Record> parse_record(std::string_view line) {
  // The last argument turns exceptions off; malformed input comes back as a discarded value
  // instead.
  auto record = Record::parse(line, nullptr, false);
  if (record.is_discarded()) return std::nullopt;
  return record;
}

const Record* find_key(const Record& record, std::initializer_list<std::string_view> keys) {
  const Record* current = &record;
  for (const auto key : keys) {
    if (!current->is_object()) return nullptr;
    const auto found = current->find(key);
    if (found == current->end()) return nullptr;
    // Points into the caller's record, so the result is valid only while that record lives
    // unchanged. An empty key list returns the record itself.
    current = &*found;
  }
  return current;
}

const std::string* find_string(const Record& record, std::initializer_list<std::string_view> keys) {
  const Record* value = find_key(record, keys);
  if (value == nullptr || !value->is_string()) return nullptr;
  return value->get_ptr<const std::string*>();
}

bool string_equals(const Record& record, std::initializer_list<std::string_view> keys,
                   std::string_view expected) {
  const auto* text = find_string(record, keys);
  return text != nullptr && *text == expected;
}

bool is_true(const Record& record, std::initializer_list<std::string_view> keys) {
  const Record* value = find_key(record, keys);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Not the negation of is_true: both are false for a missing or non-boolean value.
bool is_false(const Record& record, std::initializer_list<std::string_view> keys) {
  const Record* value = find_key(record, keys);
  return value != nullptr && value->is_boolean() && !value->get<bool>();
}

}  // namespace quorvanta::terminal
