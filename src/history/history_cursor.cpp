/*
 * Turns the paging cursor into compact JSON text and back, and decides where a page request
 * continues. Received text goes through a strict parse and then, as an object or as an array, into
 * one shared value decoder, so both forms follow the same rules. Decoding is all or nothing: a
 * single bad element leaves no cursor, which the request then sees as a refusal. Encoding writes
 * the object form only. Empty texts and JSON null stand for each other in the lane lists, so lane
 * positions survive the round trip.
 */
#include "history/history_cursor.hpp"

#include <span>
#include <vector>

#include "support/json.hpp"
#include "support/json_duplicates.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

// The cursor object itself and each of its root objects refuse a member given
// twice; members the cursor does not read are kept as they came, whatever
// they hold. The root list is the member "roots" of the object form and the
// second element of the array form.
bool refuses_duplicates(std::span<const support::json::PathStep> path) {
  using support::json::PathStep;
  if (path.empty()) return true;
  // The second step is the position in the root list: the first root has the path "roots", 0 in
  // the object form and 1, 0 in the array form. The list itself has a path of one step and
  // anything inside a root's members has three or more, so neither matches.
  return path.size() == 2 &&
         (path[0] == PathStep{std::string("roots")} || path[0] == PathStep{std::size_t{1}});
}

std::optional<Json> parse_cursor_json(std::string_view text) {
  auto document = support::json::parse_strict_where(text, refuses_duplicates);
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::optional<std::string> text_value(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// Accepts an object with "fullName" and "target" or a two-element array in that order. Other
// members of the object are ignored. A value of any other shape leaves both texts unset and is
// refused by the check at the end, which also catches a name or target that is not a string.
std::optional<HistoryRoot> decode_root(const Json& value) {
  std::optional<std::string> full_name, target;
  if (value.is_object()) {
    const auto name_found = value.find("fullName");
    const auto target_found = value.find("target");
    if (name_found == value.end() || target_found == value.end()) return std::nullopt;
    full_name = text_value(*name_found);
    target = text_value(*target_found);
  } else if (value.is_array() && value.size() == 2) {
    full_name = text_value(value[0]);
    target = text_value(value[1]);
  }
  if (!full_name || !target) return std::nullopt;
  return HistoryRoot{std::move(*full_name), std::move(*target)};
}

// Keeps the order of the list, since cursor_state later compares it with the current roots element
// by element. An empty array is a valid list without roots; one bad root refuses the whole list.
std::optional<std::vector<HistoryRoot>> decode_roots(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<HistoryRoot> roots;
  for (const auto& item : value) {
    auto root = decode_root(item);
    if (!root) return std::nullopt;
    roots.push_back(std::move(*root));
  }
  return roots;
}

// Text or null entries; null becomes the empty text, the layout's "no entry".
std::optional<std::vector<std::string>> decode_optional_texts(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& item : value) {
    if (item.is_null()) {
      // The entry is added rather than skipped because its index is the lane number: ["a", null,
      // "b"] becomes "a", "", "b", and "b" stays in lane 2.
      texts.emplace_back();
    } else if (item.is_string()) {
      texts.push_back(item.get<std::string>());
    } else {
      return std::nullopt;
    }
  }
  return texts;
}

std::optional<std::vector<std::uint64_t>> decode_rows(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::uint64_t> rows;
  for (const auto& item : value) {
    // Null has no special case here as it has in the text lists, because a row of 0 already says
    // that nothing is reserved.
    auto row = support::json::as_unsigned<std::uint64_t>(item);
    if (!row) return std::nullopt;
    rows.push_back(*row);
  }
  return rows;
}

// The six values in cursor order; the last two may be missing.
std::optional<HistoryCursor> decode_values(const Json& query, const Json& roots,
                                           const Json& offset, const Json& lanes,
                                           const Json* labels, const Json* reusable_at) {
  HistoryCursor cursor;
  auto query_text = text_value(query);
  auto decoded_roots = decode_roots(roots);
  auto decoded_offset = support::json::as_unsigned<std::uint64_t>(offset);
  auto decoded_lanes = decode_optional_texts(lanes);
  // Nothing is moved into the cursor until all four required values have decoded.
  if (!query_text || !decoded_roots || !decoded_offset || !decoded_lanes) return std::nullopt;
  cursor.query = std::move(*query_text);
  cursor.roots = std::move(*decoded_roots);
  cursor.offset = *decoded_offset;
  cursor.layout.lanes = std::move(*decoded_lanes);
  // A null pointer means the value was not given, and the list stays empty, which the layout
  // accepts. A value that is given but is not an array, JSON null included, makes the whole cursor
  // invalid.
  if (labels != nullptr) {
    auto decoded = decode_optional_texts(*labels);
    if (!decoded) return std::nullopt;
    cursor.layout.lane_branch_labels = std::move(*decoded);
  }
  if (reusable_at != nullptr) {
    auto decoded = decode_rows(*reusable_at);
    if (!decoded) return std::nullopt;
    cursor.layout.lane_branch_reusable_at = std::move(*decoded);
  }
  return cursor;
}

Json optional_texts_json(const std::vector<std::string>& texts) {
  auto json = Json::array();
  for (const auto& text : texts) {
    // Mirrors decode_optional_texts, so an empty lane comes back as an empty lane and the list
    // keeps its length.
    json.push_back(text.empty() ? Json(nullptr) : Json(text));
  }
  return json;
}

}  // namespace

std::string encode_cursor(const HistoryCursor& cursor) {
  auto roots = Json::array();
  for (const auto& root : cursor.roots) {
    Json entry = Json::object();
    entry["fullName"] = root.full_name;
    entry["target"] = root.target;
    roots.push_back(std::move(entry));
  }
  Json json = Json::object();
  // These keys must match the ones decode_cursor looks up, and those of the root entries the ones
  // decode_root looks up; a key renamed on one side alone breaks paging.
  json["query"] = cursor.query;
  json["roots"] = std::move(roots);
  json["offset"] = cursor.offset;
  json["lanes"] = optional_texts_json(cursor.layout.lanes);
  json["laneBranchLabels"] = optional_texts_json(cursor.layout.lane_branch_labels);
  json["laneBranchReusableAt"] = cursor.layout.lane_branch_reusable_at;
  return support::json::to_compact_text(json);
}

std::optional<HistoryCursor> decode_cursor(std::string_view text) {
  const auto document = parse_cursor_json(text);
  if (!document) return std::nullopt;
  if (document->is_object()) {
    // Points into the document, so the result is valid only while the document lives; null when
    // the key is absent.
    const auto member = [&](std::string_view key) -> const Json* {
      const auto found = document->find(key);
      return found == document->end() ? nullptr : &*found;
    };
    const auto* query = member("query");
    const auto* roots = member("roots");
    const auto* offset = member("offset");
    const auto* lanes = member("lanes");
    if (query == nullptr || roots == nullptr || offset == nullptr || lanes == nullptr) {
      return std::nullopt;
    }
    return decode_values(*query, *roots, *offset, *lanes, member("laneBranchLabels"),
                         member("laneBranchReusableAt"));
  }
  if (document->is_array()) {
    const auto& values = *document;
    // Four values carry no labels and no reuse rows, five add the labels, six add both. Reuse rows
    // cannot be given without labels in this form.
    if (values.size() < 4 || values.size() > 6) return std::nullopt;
    return decode_values(values[0], values[1], values[2], values[3],
                         values.size() > 4 ? &values[4] : nullptr,
                         values.size() > 5 ? &values[5] : nullptr);
  }
  return std::nullopt;
}

std::expected<HistoryCursor, RepositoryError> cursor_state(const std::optional<std::string>& cursor,
                                                           const std::string& query,
                                                           const std::vector<HistoryRoot>& roots) {
  if (!cursor) return HistoryCursor{.query = query, .roots = roots, .offset = 0, .layout = {}};
  auto decoded = decode_cursor(*cursor);
  if (!decoded) return std::unexpected(RepositoryError::refused(std::string(kCursorInvalid)));
  // The list comparison covers length and order too, so the same roots in another order also count
  // as a changed history.
  if (decoded->query != query || decoded->roots != roots) {
    return std::unexpected(RepositoryError::refused(std::string(kHistoryChanged)));
  }
  return std::move(*decoded);
}

}  // namespace quorvanta::history
