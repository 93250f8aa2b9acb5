/*
 * Converts the inbox search positions to JSON text and back. Writing walks the five roles and
 * stores one object under each role's alias; reading maps every key back through the same aliases
 * and refuses the whole text at the first thing it does not know. Both directions reach the fields
 * through `of`, so a new role has to be added to the enum, the alias switch, the member switch and
 * the role array together.
 */
#include "hosting/inbox_cursor.hpp"

#include "support/json.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::array<InboxRole, 5> kAllRoles = {InboxRole::Authored, InboxRole::Assigned,
                                                InboxRole::Review, InboxRole::Involved,
                                                InboxRole::All};

Json role_json(const InboxRoleCursor& role) {
  Json json = Json::object();
  json["after"] = role.after ? Json(*role.after) : Json(nullptr);
  json["done"] = role.done;
  return json;
}

// `done` must be present as a boolean. `after` may be a string, null or missing, and the last two
// both leave it empty. An unknown key or a wrong type, such as `done` given as 1, refuses the
// object.
std::optional<InboxRoleCursor> read_role(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  InboxRoleCursor role;
  bool has_done = false;
  for (const auto& [key, value] : json.items()) {
    if (key == "done" && value.is_boolean()) {
      role.done = value.get<bool>();
      has_done = true;
    } else if (key == "after" && value.is_string()) {
      role.after = value.get<std::string>();
    } else if (key != "after" || !value.is_null()) {
      return std::nullopt;
    }
  }
  if (!has_done) return std::nullopt;
  return role;
}

}  // namespace

std::string_view role_alias(InboxRole role) {
  switch (role) {
    case InboxRole::Authored:
      return "authored";
    case InboxRole::Assigned:
      return "assigned";
    case InboxRole::Review:
      return "review";
    case InboxRole::Involved:
      return "involved";
    case InboxRole::All:
      return "all";
  }
  return "all";
}

namespace {

// A template, so that the const and non-const `of` share one switch; `auto&` keeps the constness
// of the cursor passed in.
template <typename Cursor>
auto& role_member(Cursor& cursor, InboxRole role) {
  switch (role) {
    case InboxRole::Authored:
      return cursor.authored;
    case InboxRole::Assigned:
      return cursor.assigned;
    case InboxRole::Review:
      return cursor.review;
    case InboxRole::Involved:
      return cursor.involved;
    case InboxRole::All:
      break;
  }
  return cursor.all;
}

}  // namespace

InboxRoleCursor& InboxSearchCursor::of(InboxRole role) { return role_member(*this, role); }

const InboxRoleCursor& InboxSearchCursor::of(InboxRole role) const {
  return role_member(*this, role);
}

std::string write_cursor_text(const InboxSearchCursor& cursor) {
  Json json = Json::object();
  for (const auto role : kAllRoles)
    json[std::string(role_alias(role))] = role_json(cursor.of(role));
  return json.dump();
}

std::optional<InboxSearchCursor> read_cursor_text(std::string_view text) {
  // The strict parser refuses a member named twice.
  auto json = support::json::parse_strict(text);
  if (!json || !json->is_object()) return std::nullopt;
  InboxSearchCursor cursor;
  std::array<bool, kAllRoles.size()> seen{};
  for (const auto& [key, value] : json->items()) {
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < kAllRoles.size(); ++i) {
      if (key == role_alias(kAllRoles[i])) index = i;
    }
    if (!index) return std::nullopt;
    auto role = read_role(value);
    if (!role) return std::nullopt;
    cursor.of(kAllRoles[*index]) = std::move(*role);
    seen[*index] = true;
  }
  // `seen` is filled by position in kAllRoles but read here by enum value, so the two orders must
  // stay the same.
  for (const auto role : kPersonalRoles) {
    if (!seen[static_cast<std::size_t>(role)]) return std::nullopt;
  }
  return cursor;
}

}  // namespace quorvanta::hosting
