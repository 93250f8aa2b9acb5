#pragma once
// The two messages of a journal entry, formed once when it is recorded.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions::detail {

inline UndoEntry labelled_entry(UndoOperation undo, UndoOperation redo, std::string_view label) {
  return {std::move(undo), std::move(redo), fmt::format("Undid {}.", label),
          fmt::format("Redid {}.", label)};
}

}  // namespace quorvanta::undo_actions::detail
