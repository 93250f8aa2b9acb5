#pragma once
// The commit terms of the history filter: `msg:` tests the raw message,
// `sha:` the start of the commit id, `author:` the author ("me" stands for the
// repository's own Git author identity). Reference terms are ignored here.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/commit_summary.hpp"
#include "reference_filter/reference_matcher.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

// Same cases and evaluation as a reference term's matcher.
using CommitMatcher = reference_filter::ReferenceMatcher;

struct CommitFilterTerm {
  CommitMatcher matcher = CommitMatcher::any();
  bool negated = false;
};

struct CommitFilter {
  std::vector<CommitFilterTerm> author_terms;   // against "name <email>"
  std::vector<CommitFilterTerm> message_terms;  // against the raw message
  std::vector<CommitFilterTerm> sha_terms;      // lower-cased id prefixes

  [[nodiscard]] bool empty() const {
    return author_terms.empty() && message_terms.empty() && sha_terms.empty();
  }
  [[nodiscard]] bool matches(const CommitSummary& commit) const;
};

// The matcher of "me", resolved at most once per call that owns the cache.
using AuthorIdentityCache = std::optional<CommitMatcher>;

// The terms of the filter text, with the words of each `msg:` and `author:`
// value joined until the next key word.
std::vector<std::string> split_history_filter_terms(std::string_view text);

std::expected<CommitFilter, repository::RepositoryError> parse_commit_filter(
    const std::filesystem::path& repository, std::string_view text);

// "*" and ".*" match everything, /expression/ is a case-insensitive regular
// expression ("//" matches everything), anything else a lower-cased substring.
std::expected<CommitMatcher, repository::RepositoryError> compile_commit_matcher(
    std::string_view value, std::string_view term);

// As compile_commit_matcher, except that "me" (either case) is the
// repository's own author identity.
std::expected<CommitMatcher, repository::RepositoryError> compile_author_matcher(
    const std::filesystem::path& repository, std::string_view value, std::string_view term,
    AuthorIdentityCache& cache);

// The matchers of the `~author:` terms, which pick history roots.
std::expected<std::vector<CommitMatcher>, repository::RepositoryError> focused_author_matchers(
    const std::filesystem::path& repository, std::string_view text, AuthorIdentityCache& cache);

}  // namespace quorvanta::history
