#pragma once
// The history view's one filter text, as far as references are concerned.
//
// The text is cut into words at Unicode white space; the values of `msg:` and
// `author:` run on over the following words until the next key word. Each term
// may start with "-" (negated), "+" (no effect) and "~" (a smart history
// filter: it picks the references history starts from and never narrows the
// list). Keys select a kind (`branch:`, `remote:`, `tag:`) or a location
// (`at:`); `msg:`, `sha:` and `author:` are commit terms and are skipped here.
// A value is "*" or ".*" (everything), /expression/, an expression starting
// with "^" or ending with "$", or else a case-insensitive substring.
//
// Parsing never fails: a term that cannot be used becomes a diagnostic.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reference_filter/reference_kind.hpp"
#include "reference_filter/reference_location.hpp"
#include "reference_filter/reference_matcher.hpp"
#include "support/json.hpp"

namespace quorvanta::reference_filter {

enum class ReferenceFilterMode { Substring, Regex };

// One accepted term as the interface sees it.
struct ReferenceFilterTerm {
  std::string raw;  // the term as it stood, prefixes included
  bool negated = false;
  bool focused = false;
  std::optional<ReferenceKind> selector;
  std::optional<std::string> location;  // lower-cased value of an `at:` term
  std::string pattern;
  ReferenceFilterMode mode = ReferenceFilterMode::Substring;
};
void to_json(Json& json, const ReferenceFilterTerm& term);

// Diagnostics have a single level, "error".
struct ReferenceFilterDiagnostic {
  std::string token;  // the whole term as it stood
  std::string message;
};
void to_json(Json& json, const ReferenceFilterDiagnostic& diagnostic);

struct CompiledReferenceFilterTerm {
  ReferenceMatcher matcher = ReferenceMatcher::any();
  std::optional<std::string> location;
  bool negated = false;
  bool focused = false;
  std::optional<ReferenceKind> selector;

  // Selector and matcher of this term on a reference's kind and display name.
  [[nodiscard]] bool matches(ReferenceKind kind, std::string_view name) const;
};

struct ParsedReferenceFilter {
  std::vector<CompiledReferenceFilterTerm> compiled_terms;
  std::vector<ReferenceFilterTerm> terms;  // parallel to compiled_terms
  std::vector<ReferenceFilterDiagnostic> diagnostics;
  // A term other than a commit term was seen (accepted or not), except a
  // negated smart history filter.
  bool has_reference_terms = false;

  // Whether the reference belongs in the filtered list. `name` is the display
  // name (origin/main for a remote-tracking branch).
  [[nodiscard]] bool matches(ReferenceKind kind, std::string_view name) const;
  [[nodiscard]] bool matches_at(ReferenceKind kind, std::string_view name,
                                const ReferenceLocation& location) const;
  // Whether a smart history filter picks the reference.
  [[nodiscard]] bool matches_focus(ReferenceKind kind, std::string_view name) const;
  [[nodiscard]] bool matches_focus_at(ReferenceKind kind, std::string_view name,
                                      const ReferenceLocation& location) const;
  // The `at:` constraints alone.
  [[nodiscard]] bool matches_location_constraints(const ReferenceLocation& location) const;
};

ParsedReferenceFilter parse_reference_filter(std::string_view text);

// The words of the text: cut at Unicode white space, empty words dropped.
std::vector<std::string> split_terms(std::string_view text);

}  // namespace quorvanta::reference_filter
