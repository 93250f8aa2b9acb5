#pragma once
// The pull-request inbox's cursor: one position per role search, carried to
// the interface as compact JSON text and handed back unchanged for the next
// page.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::hosting {

// Where one role search stopped.
struct InboxRoleCursor {
  std::optional<std::string> after;  // the service's end cursor of the last page read
  bool done = false;                 // the service said there is no further page

  bool operator==(const InboxRoleCursor&) const = default;
};

// The role searches, in their fixed order.
enum class InboxRole { Authored, Assigned, Review, Involved, All };
inline constexpr std::array<InboxRole, 4> kPersonalRoles = {
    InboxRole::Authored, InboxRole::Assigned, InboxRole::Review, InboxRole::Involved};

// The role's GraphQL alias and cursor member name.
std::string_view role_alias(InboxRole role);

struct InboxSearchCursor {
  InboxRoleCursor authored;
  InboxRoleCursor assigned;
  InboxRoleCursor review;
  InboxRoleCursor involved;
  InboxRoleCursor all;

  [[nodiscard]] InboxRoleCursor& of(InboxRole role);
  [[nodiscard]] const InboxRoleCursor& of(InboxRole role) const;
  bool operator==(const InboxSearchCursor&) const = default;
};

// Compact JSON, members in role order, each {"after":…,"done":…}.
std::string write_cursor_text(const InboxSearchCursor& cursor);

// Members in any order, each at most once and no other key; the four personal
// members are required, a missing `all` is the initial one and a missing
// `after` is absent. Nothing for any other text.
std::optional<InboxSearchCursor> read_cursor_text(std::string_view text);

}  // namespace quorvanta::hosting
