#include "support/json.hpp"
#include "support/json_duplicates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace quorvanta::support::json {
namespace {

// Builds the document from SAX events so that a member seen twice can be
// refused, in every object or in the ones `refuses` names.
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  StrictBuilder(Json& root, const RefusesDuplicates* refuses) : root_(root), refuses_(refuses) {}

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
    const Open& object = stack_.back();
    if (object.refuses_duplicates && object.value->contains(value)) {
      error_ = fmt::format("duplicate field `{}`", value);
      return false;
    }
    pending_key_ = value;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& problem) override {
    error_ = problem.what();
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  struct Open {
    Json* value;
    bool refuses_duplicates;
  };

  // The step from the open container to the value about to be placed in it.
  PathStep next_step() const {
    const Json& parent = *stack_.back().value;
    if (parent.is_array()) return parent.size();
    return pending_key_;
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
    const bool is_object = container.is_object();
    if (refuses_ != nullptr && !stack_.empty()) path_.push_back(next_step());
    Json* placed = place(std::move(container));
    const bool refuses = is_object && (refuses_ == nullptr || (*refuses_)(path_));
    stack_.push_back({placed, refuses});
    return true;
  }
  bool close() {
    stack_.pop_back();
    if (refuses_ != nullptr && !path_.empty()) path_.pop_back();
    return true;
  }

  Json& root_;
  const RefusesDuplicates* refuses_;
  std::vector<Open> stack_;
  std::vector<PathStep> path_;  // kept only when `refuses_` asks about paths
  std::string pending_key_;
  std::string error_;
};

std::expected<Json, std::string> parse_with(std::string_view text, const RefusesDuplicates* refuses) {
  Json root;
  StrictBuilder builder(root, refuses);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                  nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  return root;
}

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) {
  return parse_with(text, nullptr);
}

std::expected<Json, std::string> parse_strict_where(std::string_view text,
                                                    const RefusesDuplicates& refuses) {
  return parse_with(text, &refuses);
}

std::string to_pretty_text(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string to_compact_text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

void append_sorted_compact(const Json& value, std::string& out) {
  if (value.is_object()) {
    std::vector<const std::pair<const std::string, Json>*> members;
    members.reserve(value.size());
    for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
    // std::string compares bytes as unsigned values, which is byte order.
    std::ranges::sort(members, {}, [](const auto* member) -> const std::string& { return member->first; });
    out.push_back('{');
    for (const auto* member : members) {
      if (out.back() != '{') out.push_back(',');
      out += to_compact_text(Json(member->first));
      out.push_back(':');
      append_sorted_compact(member->second, out);
    }
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      append_sorted_compact(element, out);
    }
    out.push_back(']');
  } else {
    out += to_compact_text(value);
  }
}

}  // namespace

std::string to_sorted_compact_text(const Json& value) {
  std::string out;
  append_sorted_compact(value, out);
  return out;
}

std::string describe(FieldProblem problem, std::string_view key, std::string_view expected_type) {
  if (problem == FieldProblem::Missing) return fmt::format("missing field `{}`", key);
  return fmt::format("invalid type for field `{}`: expected {}", key, expected_type);
}

namespace {

template <typename T>
constexpr std::string_view type_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "an unsigned 16-bit integer";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "an unsigned 32-bit integer";
  else return "an unsigned 64-bit integer";
}

template <typename T>
std::optional<T> convert(const Json& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
    return std::nullopt;
  } else {
    return as_unsigned<T>(value);
  }
}

}  // namespace

template <typename T>
std::expected<T, std::string> field(const Json& object, std::string_view key,
                                    std::optional<T> fallback) {
  const auto found = object.find(key);
  if (found == object.end()) {
    if (fallback) return *fallback;
    return std::unexpected(describe(FieldProblem::Missing, key, type_name<T>()));
  }
  auto converted = convert<T>(*found);
  if (!converted) return std::unexpected(describe(FieldProblem::WrongType, key, type_name<T>()));
  return *converted;
}

template std::expected<std::string, std::string> field(const Json&, std::string_view,
                                                       std::optional<std::string>);
template std::expected<bool, std::string> field(const Json&, std::string_view, std::optional<bool>);
template std::expected<std::uint16_t, std::string> field(const Json&, std::string_view,
                                                         std::optional<std::uint16_t>);
template std::expected<std::uint32_t, std::string> field(const Json&, std::string_view,
                                                         std::optional<std::uint32_t>);
template std::expected<std::uint64_t, std::string> field(const Json&, std::string_view,
                                                         std::optional<std::uint64_t>);

std::expected<std::optional<std::string>, std::string> optional_string(const Json& object,
                                                                       std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) {
    return std::unexpected(describe(FieldProblem::WrongType, key, "a string"));
  }
  return std::optional<std::string>(found->get<std::string>());
}

}  // namespace quorvanta::support::json
