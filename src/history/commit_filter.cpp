/*
 * Compiles the text of a history filter into matchers and tests commits against them. The text is
 * first split into words and regrouped into terms, so that a message or author value may hold
 * spaces; each term is then stripped of its sign and focus mark and compiled by key. Plain terms
 * end up in a CommitFilter, while focused author terms are returned separately as bare matchers.
 * Git is asked only for the author "me", and the answer is held in a cache for the rest of the
 * call, so testing a commit starts no process.
 */
#include "history/commit_filter.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <re2/re2.h>

#include "git_command/git_command.hpp"
#include "reference_filter/reference_filter.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

constexpr std::string_view kShaLength = "SHA filters need 4 to 40 hexadecimal characters";
constexpr std::string_view kCannotResolveMe =
    "Cannot resolve author:me. Check this repository's Git author name and email configuration.";

// Only these keys end a `msg:` or `author:` value. A word with some other key, such as "fix:",
// stays part of the value.
constexpr std::array<std::string_view, 10> kGroupBreakingKeys = {
    "at", "msg", "sha", "tag", "tags", "author", "branch", "branches", "remote", "remotes"};

// Skips one sign and then one focus mark, so "-~author:ann" gives "author". The result is a view
// into the word; a word without a colon has no key.
std::optional<std::string_view> grouping_key(std::string_view word) {
  if (word.size() > 1 && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  if (word.size() > 1 && word.front() == '~') word.remove_prefix(1);
  const auto colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return word.substr(0, colon);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The expression built for "me" is anchored to exactly this form, so the two must change together.
std::string author_text(const CommitSummary& commit) {
  return commit.author_name + " <" + commit.author_email + ">";
}

// False for an empty list or one without terms of the asked sign; callers that need "no such
// terms" to mean "accept" must check for that first.
bool any_accepts(const std::vector<CommitFilterTerm>& terms, bool negated, std::string_view text) {
  return std::ranges::any_of(terms, [&](const CommitFilterTerm& term) {
    return term.negated == negated && term.matcher.matches(text);
  });
}

// The needle was lowered when it was compiled, so the id must come in lower case too. A matcher of
// another kind matches no id.
bool sha_matches(const CommitFilterTerm& term, std::string_view lowered_id) {
  const auto* substring = std::get_if<CommitMatcher::Substring>(&term.matcher.value());
  return substring != nullptr && lowered_id.starts_with(substring->needle);
}

// Decodes whole code points because the bytes 0x80 to 0x9F also occur inside ordinary characters:
// É is C3 89, and a test by byte would reject it.
bool has_control_character(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = support::utf8::decode_at(text, offset);
    const auto code = decoded.code_point;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;
    offset += decoded.length;
  }
  return false;
}

// Checks the shape only: a sign and four digits.
bool is_zone(std::string_view zone) {
  return zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') &&
         std::all_of(zone.begin() + 1, zone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Identity {
  std::string name;
  std::string email;
};

// "Name <email> 1700000000 +0100", trimmed; none for anything else.
std::optional<Identity> parse_identity(std::string_view output) {
  if (!support::utf8::is_valid(output)) return std::nullopt;
  const auto text = support::utf8::trim(output);
  // Both searches run from the end, so a name may itself hold " <": "A <B <c> 1700000000 +0100"
  // gives the name "A <B" and the email "c".
  const auto split = text.rfind("> ");
  if (split == std::string_view::npos) return std::nullopt;
  const auto left = text.substr(0, split);
  const auto right = text.substr(split + 2);
  const auto open = left.rfind(" <");
  if (open == std::string_view::npos) return std::nullopt;
  Identity identity{std::string(left.substr(0, open)), std::string(left.substr(open + 2))};
  // The left part holds both name and email, so one scan covers the two.
  if (identity.name.empty() || identity.email.empty() || has_control_character(left)) {
    return std::nullopt;
  }
  const auto fields = reference_filter::split_terms(right);
  if (fields.size() != 2 || !support::decimal::parse_signed(fields[0]) || !is_zone(fields[1])) {
    return std::nullopt;
  }
  return identity;
}

// Builds the matcher for "me" from the identity Git would use for a new commit here. Once Git is
// found, each outcome is recorded as a capability, failures included; if it is not found, there is
// no program to record against.
std::expected<CommitMatcher, RepositoryError> resolve_current_author(
    const std::filesystem::path& repository) {
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  const auto program = support::utf8::path_text(git->program);

  const auto record = [&](bool resolved) {
    tool_compatibility::record_agent_capability(
        "git", program, "git_history_author_identity", resolved ? "supported" : "unverified",
        resolved ? "Git returned a valid effective author identity for history filtering."
                 : "Could not resolve the repository's effective Git author identity. Other "
                   "history filters remain available.");
  };

  auto output = git_command::output_with_env(repository, {"var", "GIT_AUTHOR_IDENT"}, {});
  if (!output) {
    record(false);
    return std::unexpected(std::move(output.error()));
  }
  std::optional<CommitMatcher> matcher;
  if (output->status.success()) {
    if (const auto identity = parse_identity(output->stdout_bytes)) {
      // Either half is enough: the same name with another email matches, and so does the same
      // email with another name. Quoting makes dots and other special characters literal, and the
      // anchors demand the whole name or the whole email.
      auto built = CommitMatcher::regex(fmt::format("^(?:{} <.*>|.* <{}>)$",
                                                    RE2::QuoteMeta(identity->name),
                                                    RE2::QuoteMeta(identity->email)));
      if (built) matcher = std::move(*built);
    }
  }
  record(matcher.has_value());
  if (!matcher) return std::unexpected(RepositoryError::refused(std::string(kCannotResolveMe)));
  return std::move(*matcher);
}

}  // namespace

// Negated terms are tested first and any one of them rejects. Among positive terms, ids form one
// group and authors and messages together another; a commit needs one match in each group present.
// With "sha:abcd author:ann msg:fix" the id must match, and then either the author or the message.
bool CommitFilter::matches(const CommitSummary& commit) const {
  if (empty()) return true;
  const auto author = author_text(commit);
  if (any_accepts(author_terms, true, author)) return false;
  if (any_accepts(message_terms, true, commit.body)) return false;
  const auto lowered_id = support::utf8::to_lower(commit.id);
  bool any_positive_sha = false;
  bool positive_sha_matched = false;
  for (const auto& term : sha_terms) {
    const bool matched = sha_matches(term, lowered_id);
    if (term.negated && matched) return false;
    if (!term.negated) {
      any_positive_sha = true;
      positive_sha_matched = positive_sha_matched || matched;
    }
  }
  if (any_positive_sha && !positive_sha_matched) return false;
  const auto positive = [](const CommitFilterTerm& term) { return !term.negated; };
  // Without this test a filter of only ids or only negated terms would reject every commit, since
  // no positive author or message term could accept it.
  if (std::ranges::any_of(author_terms, positive) || std::ranges::any_of(message_terms, positive)) {
    return any_accepts(author_terms, false, author) || any_accepts(message_terms, false, commit.body);
  }
  return true;
}

// "msg:fix crash ui:menu author:ann lee sha:abcd" becomes "msg:fix crash ui:menu", "author:ann
// lee" and "sha:abcd". Words are joined with one space. Signed and focused author or message terms
// gather words in the same way; other terms stay single words.
std::vector<std::string> split_history_filter_terms(std::string_view text) {
  const auto words = reference_filter::split_terms(text);
  std::vector<std::string> terms;
  std::size_t index = 0;
  while (index < words.size()) {
    std::string term = words[index];
    const auto key = grouping_key(words[index]);
    const bool group = key && (*key == "msg" || *key == "author");
    ++index;
    while (group && index < words.size()) {
      const auto next_key = grouping_key(words[index]);
      if (next_key && std::ranges::find(kGroupBreakingKeys, *next_key) != kGroupBreakingKeys.end()) {
        break;
      }
      term.push_back(' ');
      term += words[index];
      ++index;
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

// The term serves only the error text; the value alone decides the matcher.
std::expected<CommitMatcher, RepositoryError> compile_commit_matcher(std::string_view value,
                                                                     std::string_view term) {
  if (value == "*" || value == ".*") return CommitMatcher::any();
  // A lone slash is too short for this form and is searched for as text.
  if (value.size() >= 2 && value.front() == '/' && value.back() == '/') {
    // The expression is passed on as typed: lowering it would change its meaning, turning \D into
    // \d.
    auto matcher = CommitMatcher::regex(value.substr(1, value.size() - 2));
    if (!matcher) {
      return std::unexpected(RepositoryError::refused(
          fmt::format("invalid regular expression in `{}`: {}", term, matcher.error())));
    }
    return std::move(*matcher);
  }
  return CommitMatcher::substring(support::utf8::to_lower(value));
}

// "author:/me/" or "author:me too" is an ordinary value; only the bare word asks for the identity.
// A failed lookup leaves the cache empty.
std::expected<CommitMatcher, RepositoryError> compile_author_matcher(
    const std::filesystem::path& repository, std::string_view value, std::string_view term,
    AuthorIdentityCache& cache) {
  const bool me = value.size() == 2 && (value[0] == 'm' || value[0] == 'M') &&
                  (value[1] == 'e' || value[1] == 'E');
  if (!me) return compile_commit_matcher(value, term);
  if (cache) return *cache;
  auto resolved = resolve_current_author(repository);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // Copied into the cache before the result is moved out below.
  cache = *resolved;
  return std::move(*resolved);
}

std::expected<CommitFilter, RepositoryError> parse_commit_filter(
    const std::filesystem::path& repository, std::string_view text) {
  CommitFilter filter;
  // Lives for one parse, so several `author:me` terms ask Git once, while the next parse sees a
  // changed configuration.
  AuthorIdentityCache cache;
  for (const auto& term : split_history_filter_terms(text)) {
    std::string_view rest = term;
    const bool negated = rest.size() > 1 && rest.front() == '-';
    if (negated) {
      rest.remove_prefix(1);
    } else if (rest.size() > 1 && rest.front() == '+') {
      rest.remove_prefix(1);
    }
    const bool focused = rest.size() > 1 && rest.front() == '~';
    if (focused) rest.remove_prefix(1);
    const auto colon = rest.find(':');
    // Words without a key put no condition on commits.
    if (colon == std::string_view::npos) continue;
    const auto key = rest.substr(0, colon);
    const auto value = rest.substr(colon + 1);
    if (key != "msg" && key != "sha" && key != "author") continue;
    // Focused terms do not test commits here, and a key without a value, as while typing, is no
    // condition.
    if (focused || value.empty()) continue;

    if (key == "msg") {
      auto matcher = compile_commit_matcher(value, term);
      if (!matcher) return std::unexpected(std::move(matcher.error()));
      filter.message_terms.push_back({std::move(*matcher), negated});
    } else if (key == "sha") {
      // Admitting only hexadecimal digits also keeps out "*" and /expressions/, so the matcher is
      // a substring, the one kind the id test accepts.
      if (value.size() < 4 || value.size() > 40 || !std::ranges::all_of(value, is_hex_digit)) {
        return std::unexpected(RepositoryError::refused(std::string(kShaLength)));
      }
      auto matcher = compile_commit_matcher(value, term);
      if (!matcher) return std::unexpected(std::move(matcher.error()));
      filter.sha_terms.push_back({std::move(*matcher), negated});
    } else {
      auto matcher = compile_author_matcher(repository, value, term, cache);
      if (!matcher) return std::unexpected(std::move(matcher.error()));
      filter.author_terms.push_back({std::move(*matcher), negated});
    }
  }
  return filter;
}

// Takes the terms that parse_commit_filter passes over as focused. A leading "+" is allowed, but a
// negated "-~author:" term is skipped, as is one without a value. The caller's cache lets an
// identity already resolved be used again.
std::expected<std::vector<CommitMatcher>, RepositoryError> focused_author_matchers(
    const std::filesystem::path& repository, std::string_view text, AuthorIdentityCache& cache) {
  constexpr std::string_view kPrefix = "~author:";
  std::vector<CommitMatcher> matchers;
  for (const auto& term : split_history_filter_terms(text)) {
    std::string_view rest = term;
    if (rest.size() > 1 && rest.front() == '+') rest.remove_prefix(1);
    if (!rest.starts_with(kPrefix) || rest.size() == kPrefix.size()) continue;
    auto matcher = compile_author_matcher(repository, rest.substr(kPrefix.size()), term, cache);
    if (!matcher) return std::unexpected(std::move(matcher.error()));
    matchers.push_back(std::move(*matcher));
  }
  return matchers;
}

}  // namespace quorvanta::history
