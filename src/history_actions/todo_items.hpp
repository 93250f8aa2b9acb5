#pragma once
// One line of an edited interactive-rebase todo, as the interface sends it,
// as the engine hands it to the sequence editor, and as that editor reads it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::history_actions {

enum class InteractiveRebaseTodoAction { Pick, Reword, Edit, Squash, Fixup, Drop };

// Git's todo verb, which is also the JSON word: "pick", "reword", ...
std::string_view todo_word(InteractiveRebaseTodoAction action);

std::expected<InteractiveRebaseTodoAction, std::string> todo_action_from_json(const Json& value);

struct InteractiveRebaseTodoItem {
  std::string commit;
  InteractiveRebaseTodoAction action = InteractiveRebaseTodoAction::Pick;
  std::optional<std::string> message;  // the new message of a reword

  // An object with `commit`, `action` and an optional `message` (other keys
  // ignored), or an array of exactly those three values in that order.
  static std::expected<InteractiveRebaseTodoItem, std::string> from_json(const Json& value);
  friend bool operator==(const InteractiveRebaseTodoItem&,
                         const InteractiveRebaseTodoItem&) = default;
};

void to_json(Json& json, const InteractiveRebaseTodoItem& item);

// The compact JSON array of the items, keys in the order commit, action, message.
std::string write_todo_items(const std::vector<InteractiveRebaseTodoItem>& items);
// Reads that text; a member given twice is refused.
std::expected<std::vector<InteractiveRebaseTodoItem>, std::string> read_todo_items(
    std::string_view text);

}  // namespace quorvanta::history_actions
