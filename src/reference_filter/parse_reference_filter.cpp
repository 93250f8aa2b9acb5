/*
 * Turns the filter text into terms that can be matched and shown. Words are first joined into
 * terms, then each term loses its prefixes, is split at its first colon and has its value
 * compiled. An accepted term is stored in two forms at the same index of two vectors, while a
 * rejected one leaves a diagnostic and parsing goes on. The order of the checks also decides
 * whether has_reference_terms is set, which the matching code uses to tell an unfiltered list from
 * an empty one.
 */
#include <array>
#include <algorithm>

#include <fmt/format.h>

#include "reference_filter/reference_filter.hpp"
#include "support/utf8.hpp"

namespace quorvanta::reference_filter {
namespace {

constexpr std::string_view kNegatedFocus = "smart history filters cannot be negated";
constexpr std::string_view kEmptyValue = "filters need a search term after `:`";
constexpr std::string_view kEmptyRegex = "regular expressions cannot be empty";

// Keys that end the words of a `msg:` or `author:` value.
constexpr std::array<std::string_view, 9> kGroupBreakingKeys = {
    "at", "msg", "tag", "tags", "author", "branch", "branches", "remote", "remotes"};

// The key of a word for grouping: after at most one sign and one "~", each
// removed only when something remains, the text before the first ":".
std::optional<std::string_view> grouping_key(std::string_view word) {
  // "-~msg:fix" gives the key "msg". The size checks keep a lone "-" or "~" as an ordinary word.
  if (word.size() > 1 && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  if (word.size() > 1 && word.front() == '~') word.remove_prefix(1);
  const auto colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return word.substr(0, colon);
}

bool starts_group(const std::optional<std::string_view>& key) {
  return key && (*key == "msg" || *key == "author");
}

// A word without a key, or with a key outside the list, does not end the value: in "msg:see
// note:this" both words belong to the message.
bool breaks_group(const std::optional<std::string_view>& key) {
  return key && std::ranges::find(kGroupBreakingKeys, *key) != kGroupBreakingKeys.end();
}

// Joins the words of each message or author value into one term.
std::vector<std::string> group_terms(const std::vector<std::string>& words) {
  std::vector<std::string> terms;
  std::size_t index = 0;
  while (index < words.size()) {
    std::string term = words[index];
    const bool group = starts_group(grouping_key(words[index]));
    ++index;
    // "msg:fix the bug tag:v1" becomes "msg:fix the bug" and "tag:v1". The words are rejoined with
    // single spaces, so the original spacing between them is not kept. A term that starts no group
    // skips this loop and stays one word.
    while (group && index < words.size() && !breaks_group(grouping_key(words[index]))) {
      term.push_back(' ');
      term += words[index];
      ++index;
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

// The two forms of one term: compiled is what matching runs on, term is what the interface is
// told.
struct Accepted {
  CompiledReferenceFilterTerm compiled;
  ReferenceFilterTerm term;
};

// A term, or the message of its diagnostic.
using TermOutcome = std::expected<Accepted, std::string>;

// Compiles the value of a term without key or with a kind selector.
TermOutcome value_term(const std::string& raw, std::string_view value) {
  // The value must not be empty, since front() and back() are read below; parse_reference_filter
  // rejects empty values before calling. The negated, focused and selector fields are left for the
  // caller to fill in.
  Accepted accepted;
  accepted.term.raw = raw;
  // The compiled term keeps its default matcher, which accepts everything, and the reported mode
  // stays Substring.
  if (value == "*" || value == ".*") {
    accepted.term.pattern = std::string(value);
    return accepted;
  }
  std::optional<std::string_view> expression;
  // The size check stops a single "/" from serving as both delimiters; it ends up as a substring.
  // "//" passes the check, leaves an empty expression and is refused.
  if (value.size() > 1 && value.front() == '/' && value.back() == '/') {
    expression = value.substr(1, value.size() - 2);
    if (expression->empty()) return std::unexpected(std::string(kEmptyRegex));
  } else if (value.front() == '^' || value.back() == '$') {
    // The anchors belong to the expression, so "^rel" is compiled whole, unlike the slashes above,
    // which are cut off.
    expression = value;
  }
  if (expression) {
    auto matcher = ReferenceMatcher::regex(*expression);
    if (!matcher) {
      return std::unexpected(fmt::format("invalid regular expression in `{}`: {}", raw, matcher.error()));
    }
    accepted.compiled.matcher = std::move(*matcher);
    accepted.term.pattern = std::string(*expression);
    accepted.term.mode = ReferenceFilterMode::Regex;
    return accepted;
  }
  // The matcher lower-cases the text it searches but not the needle, so the needle has to be
  // lowered here.
  auto needle = support::utf8::to_lower(value);
  accepted.term.pattern = needle;
  accepted.compiled.matcher = ReferenceMatcher::substring(std::move(needle));
  return accepted;
}

}  // namespace

ParsedReferenceFilter parse_reference_filter(std::string_view text) {
  ParsedReferenceFilter parsed;
  const auto diagnose = [&parsed](const std::string& raw, std::string message) {
    parsed.diagnostics.push_back({raw, std::move(message)});
  };

  for (const auto& raw : group_terms(split_terms(text))) {
    std::string_view rest = raw;
    // A sign counts as a prefix only if something follows it, so "-" alone is a value to search
    // for. "-+main" is read as negated "main".
    const bool negated = rest.size() > 1 && rest.front() == '-';
    if (negated) rest.remove_prefix(1);
    if (rest.size() > 1 && rest.front() == '+') rest.remove_prefix(1);
    const bool focused = rest.size() > 1 && rest.front() == '~';
    if (focused) rest.remove_prefix(1);
    // Leaving before has_reference_terms is set means that a rejected "-~main" on its own does not
    // empty the list.
    if (negated && focused) {
      diagnose(raw, std::string(kNegatedFocus));
      continue;
    }

    std::optional<std::string_view> key;
    std::string_view value = rest;
    // Only the first colon separates, so "branch:a:b" has the key "branch" and the value "a:b".
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
      key = rest.substr(0, colon);
      value = rest.substr(colon + 1);
    }
    // Commit terms are passed over before the flag below is set, so "msg:fix" alone leaves the
    // reference list unfiltered.
    if (key && (*key == "msg" || *key == "sha" || *key == "author")) continue;
    // Set before the term is checked: "branch:" alone yields a diagnostic and no compiled term,
    // and the matching code then lists nothing.
    parsed.has_reference_terms = true;

    std::optional<ReferenceKind> selector;
    const bool location_term = key && *key == "at";
    if (key && !location_term) {
      if (*key == "branch" || *key == "branches") {
        selector = ReferenceKind::Branch;
      } else if (*key == "remote" || *key == "remotes") {
        selector = ReferenceKind::Remote;
      } else if (*key == "tag" || *key == "tags") {
        selector = ReferenceKind::Tag;
      } else {
        diagnose(raw, fmt::format("unsupported selector `{}`; use `at:`, `branch:`, `remote:`, or `tag:`",
                                  *key));
        continue;
      }
    }
    if (value.empty()) {
      diagnose(raw, std::string(kEmptyValue));
      continue;
    }

    TermOutcome outcome;
    if (location_term) {
      Accepted accepted;
      accepted.term.raw = raw;
      // Lower case is needed because the remote names it is compared with are lower-cased. The
      // value is not checked against known remotes here, so a misspelled name is accepted without
      // a diagnostic.
      accepted.term.location = support::utf8::to_lower(value);
      accepted.term.pattern = *accepted.term.location;
      accepted.compiled.location = accepted.term.location;
      outcome = std::move(accepted);
    } else {
      outcome = value_term(raw, value);
    }
    if (!outcome) {
      diagnose(raw, std::move(outcome.error()));
      continue;
    }
    // Both forms get the same flags, so what the interface shows agrees with what is matched.
    outcome->term.negated = outcome->compiled.negated = negated;
    outcome->term.focused = outcome->compiled.focused = focused;
    outcome->term.selector = outcome->compiled.selector = selector;
    // Both vectors grow together and only for accepted terms, which keeps them parallel.
    parsed.compiled_terms.push_back(std::move(outcome->compiled));
    parsed.terms.push_back(std::move(outcome->term));
  }
  return parsed;
}

void to_json(Json& json, const ReferenceFilterTerm& term) {
  json = Json::object();
  json["raw"] = term.raw;
  json["negated"] = term.negated;
  json["focused"] = term.focused;
  json["selector"] = optional_kind_json(term.selector);
  // The location key is left out for terms other than "at:", whereas a missing selector is written
  // as null.
  if (term.location) json["location"] = *term.location;
  json["pattern"] = term.pattern;
  json["mode"] = term.mode == ReferenceFilterMode::Regex ? "regex" : "substring";
}

void to_json(Json& json, const ReferenceFilterDiagnostic& diagnostic) {
  json = Json::object();
  json["level"] = "error";
  json["token"] = diagnostic.token;
  json["message"] = diagnostic.message;
}

}  // namespace quorvanta::reference_filter
