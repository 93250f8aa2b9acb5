/*
 * Compiles regular expressions with RE2 and tests text against whichever of the three matcher
 * forms is held. The form is chosen when the matcher is built.
 */
#include "reference_filter/reference_matcher.hpp"

#include <re2/re2.h>

#include "support/utf8.hpp"

namespace quorvanta::reference_filter {

std::expected<ReferenceMatcher, std::string> ReferenceMatcher::regex(std::string_view expression) {
  RE2::Options options;
  options.set_case_sensitive(false);
  // A bad expression is reported through the returned error, so RE2 need not log it as well.
  options.set_log_errors(false);
  // Copies of a matcher share this one compiled, constant expression.
  auto compiled = std::make_shared<const re2::RE2>(
      re2::StringPiece(expression.data(), expression.size()), options);
  if (!compiled->ok()) return std::unexpected(compiled->error());
  return ReferenceMatcher(Regex{std::move(compiled)});
}

bool ReferenceMatcher::matches(std::string_view text) const {
  return std::visit(
      [text](const auto& matcher) -> bool {
        using Case = std::decay_t<decltype(matcher)>;
        if constexpr (std::is_same_v<Case, Any>) {
          return true;
        } else if constexpr (std::is_same_v<Case, Substring>) {
          return support::utf8::to_lower(text).find(matcher.needle) != std::string::npos;
        } else {
          // PartialMatch finds a hit anywhere, so "main" also matches "domain" unless anchored.
          return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *matcher.expression);
        }
      },
      value_);
}

}  // namespace quorvanta::reference_filter
