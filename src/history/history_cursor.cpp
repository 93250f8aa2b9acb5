#include "history/history_cursor.hpp"

#include <vector>

#include "support/json.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

// Builds the document from SAX events, refusing a member given twice in the
// cursor object itself or in one of its root objects. Members the cursor does
// not read are kept as they came, whatever they hold.
class CursorBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit CursorBuilder(Json& root) : root_(root) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(value)); }
  bool binary(binary_t& value) override { return put(Json::binary(value)); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& value) override {
    const auto& current = stack_.back();
    if ((current.role == Role::Cursor || current.role == Role::Root) &&
        current.value->contains(value)) {
      return false;
    }
    pending_key_ = value;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // What a container is to the cursor: the cursor itself, its root list, one
  // root, or anything else.
  enum class Role { Cursor, RootList, Root, Other };
  struct Open {
    Json* value;
    Role role;
  };

  Role role_of_next() const {
    if (stack_.empty()) return Role::Cursor;
    const auto& parent = stack_.back();
    switch (parent.role) {
      case Role::Cursor:
        if (parent.value->is_object()) return pending_key_ == "roots" ? Role::RootList : Role::Other;
        return parent.value->size() == 1 ? Role::RootList : Role::Other;
      case Role::RootList:
        return Role::Root;
      default:
        return Role::Other;
    }
  }

  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    auto& slot = parent[pending_key_];
    slot = std::move(value);
    return &slot;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    const auto role = role_of_next();
    stack_.push_back({place(std::move(container)), role});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Open> stack_;
  std::string pending_key_;
};

std::optional<Json> parse_cursor_json(std::string_view text) {
  Json document;
  CursorBuilder builder(document);
  // sax_parse refuses trailing text other than white space (strict mode).
  if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true)) {
    return std::nullopt;
  }
  return document;
}

std::optional<std::string> text_value(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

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
  if (!query_text || !decoded_roots || !decoded_offset || !decoded_lanes) return std::nullopt;
  cursor.query = std::move(*query_text);
  cursor.roots = std::move(*decoded_roots);
  cursor.offset = *decoded_offset;
  cursor.layout.lanes = std::move(*decoded_lanes);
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
  if (!decoded) return std::unexpected(RepositoryError::git_failed(std::string(kCursorInvalid)));
  if (decoded->query != query || decoded->roots != roots) {
    return std::unexpected(RepositoryError::git_failed(std::string(kHistoryChanged)));
  }
  return std::move(*decoded);
}

}  // namespace quorvanta::history
