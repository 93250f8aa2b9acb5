#include "history_actions/todo_items.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace quorvanta::history_actions {
namespace {

// Indexed by the enumerator's value, so the order must match InteractiveRebaseTodoAction: Squash
// is 3 and kWords[3] is "squash". Both directions cast on this, and reordering one side alone
// would swap verbs without an error.
constexpr std::array<std::string_view, 6> kWords = {"pick",   "reword", "edit",
                                                    "squash", "fixup",  "drop"};

std::expected<InteractiveRebaseTodoAction, std::string> action_named(std::string_view name) {
  for (std::size_t index = 0; index < kWords.size(); ++index) {
    if (kWords[index] == name) return static_cast<InteractiveRebaseTodoAction>(index);
  }
  // The expected words are spelled out here, apart from kWords, so a new verb has to be added in
  // both places.
  return std::unexpected(fmt::format(
      "unknown variant `{}`, expected one of `pick`, `reword`, `edit`, `squash`, `fixup`, `drop`",
      name));
}

// Null means no message, while an empty string stays a present, empty message.
std::expected<std::optional<std::string>, std::string> message_from(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) {
    return std::unexpected(std::string("invalid type for field `message`: expected a string"));
  }
  return value.get<std::string>();
}

}  // namespace

std::string_view todo_word(InteractiveRebaseTodoAction action) {
  return kWords[static_cast<std::size_t>(action)];
}

std::expected<InteractiveRebaseTodoAction, std::string> todo_action_from_json(const Json& value) {
  if (value.is_string()) return action_named(value.get_ref<const std::string&>());
  // The other accepted form is an object whose one key is the verb and whose value is null:
  // {"drop": null} reads as Drop, {"drop": 1} is refused.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return action_named(value.begin().key());
  }
  return std::unexpected(std::string("invalid type: expected enum InteractiveRebaseTodoAction"));
}

std::expected<InteractiveRebaseTodoItem, std::string> InteractiveRebaseTodoItem::from_json(
    const Json& value) {
  // These point into `value` and copy nothing. After the branches `commit` and `action` are set;
  // `message` stays a null pointer only for an object without that key, since an array must fill
  // its third place, with null if need be.
  const Json* commit = nullptr;
  const Json* action = nullptr;
  const Json* message = nullptr;
  if (value.is_array()) {
    if (value.size() != 3) {
      return std::unexpected(
          fmt::format("invalid length {}, expected an item of 3 elements", value.size()));
    }
    commit = &value[0];
    action = &value[1];
    message = &value[2];
  } else if (value.is_object()) {
    if (const auto found = value.find("commit"); found != value.end()) commit = &*found;
    if (const auto found = value.find("action"); found != value.end()) action = &*found;
    if (const auto found = value.find("message"); found != value.end()) message = &*found;
    if (commit == nullptr) return std::unexpected(std::string("missing field `commit`"));
    if (action == nullptr) return std::unexpected(std::string("missing field `action`"));
  } else {
    return std::unexpected(std::string("invalid type: expected struct InteractiveRebaseTodoItem"));
  }
  if (!commit->is_string()) {
    return std::unexpected(std::string("invalid type for field `commit`: expected a string"));
  }
  auto decoded_action = todo_action_from_json(*action);
  if (!decoded_action) return std::unexpected(std::move(decoded_action.error()));
  InteractiveRebaseTodoItem item{commit->get<std::string>(), *decoded_action, std::nullopt};
  if (message != nullptr) {
    auto decoded_message = message_from(*message);
    if (!decoded_message) return std::unexpected(std::move(decoded_message.error()));
    item.message = std::move(*decoded_message);
  }
  return item;
}

void to_json(Json& json, const InteractiveRebaseTodoItem& item) {
  json = Json::object();
  json["commit"] = item.commit;
  json["action"] = todo_word(item.action);
  // An absent message is written as null, which message_from reads back as absent.
  json["message"] = item.message ? Json(*item.message) : Json(nullptr);
}

std::string write_todo_items(const std::vector<InteractiveRebaseTodoItem>& items) {
  return support::json::to_compact_text(Json(items));
}

std::expected<std::vector<InteractiveRebaseTodoItem>, std::string> read_todo_items(
    std::string_view text) {
  auto json = support::json::parse_strict(text);
  if (!json) return std::unexpected(std::move(json.error()));
  if (!json->is_array()) return std::unexpected(std::string("invalid type: expected a sequence"));
  std::vector<InteractiveRebaseTodoItem> items;
  for (const auto& value : *json) {
    auto item = InteractiveRebaseTodoItem::from_json(value);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace quorvanta::history_actions
