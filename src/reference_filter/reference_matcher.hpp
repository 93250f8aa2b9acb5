#pragma once
// The compiled test of one filter value: everything, a case-insensitive
// substring, or a case-insensitive regular expression searched anywhere in
// the text. Shared by reference terms, commit terms and author matching.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace re2 {
class RE2;
}

namespace quorvanta::reference_filter {

class ReferenceMatcher {
 public:
  struct Any {};
  struct Substring {
    std::string needle;  // already lower-cased
  };
  struct Regex {
    std::shared_ptr<const re2::RE2> expression;
  };

  static ReferenceMatcher any() { return ReferenceMatcher(Any{}); }
  // The needle must already be in lower case (support::utf8::to_lower).
  static ReferenceMatcher substring(std::string lowered_needle) {
    return ReferenceMatcher(Substring{std::move(lowered_needle)});
  }
  // Compiles the expression case-insensitively; the error is the engine's
  // description of the fault.
  static std::expected<ReferenceMatcher, std::string> regex(std::string_view expression);

  [[nodiscard]] bool matches(std::string_view text) const;
  [[nodiscard]] const std::variant<Any, Substring, Regex>& value() const { return value_; }

 private:
  explicit ReferenceMatcher(std::variant<Any, Substring, Regex> value) : value_(std::move(value)) {}
  std::variant<Any, Substring, Regex> value_;
};

}  // namespace quorvanta::reference_filter
