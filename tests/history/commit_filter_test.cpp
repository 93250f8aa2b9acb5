/*
 * Checks how a history query is cut into terms and how those terms select commits.
 * split_history_filter_terms does the cutting, parse_commit_filter turns a query into a filter or
 * an error, and the filter's matches is tried on summaries built by hand. The repository path
 * matters for `author:me`, which is resolved from the configured user name and email. Focused
 * terms, marked with `~`, yield author matchers through a separate call and leave the commit
 * filter unchanged.
 */
#include <gtest/gtest.h>

#include "history/commit_filter.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;

// The subject stays empty, so a `msg:` term can match these commits only through the body, which
// holds the whole message. The short id is cut from the summary's id because the parameter has
// already been moved from.
CommitSummary commit(std::string id, std::string author, std::string email, std::string body) {
  CommitSummary summary;
  summary.id = std::move(id);
  summary.short_id = summary.id.substr(0, 7);
  summary.author_name = std::move(author);
  summary.author_email = std::move(email);
  summary.body = std::move(body);
  return summary;
}

TEST(CommitFilter, SplitsTermsWithMessageAndAuthorValuesGrouped) {
  // `msg:` and `author:` values run on over spaces until the next prefixed term.
  EXPECT_EQ(split_history_filter_terms("msg:fix login page -author:Jane Doe"),
            (std::vector<std::string>{"msg:fix login page", "-author:Jane Doe"}));
  // `sha:` and `branch:` values end at the first space, so `c` and `y` become terms of their own.
  EXPECT_EQ(split_history_filter_terms("author:a b sha:abcd c ~branch:x y"),
            (std::vector<std::string>{"author:a b", "sha:abcd", "c", "~branch:x", "y"}));
}

TEST(CommitFilter, TermsSelectCommitsByMessageIdAndAuthor) {
  const GitFixture repo;  // "me" is never asked for here
  const auto fix = commit("abcd1234", "Jane Doe", "jane@example.com", "Fix Login page\n\nbody");
  const auto typo = commit("abce9999", "Bob", "bob@example.com", "fix typo");
  const auto release = commit("ffff0000", "Bob", "bob@example.com", "release 2");
  struct Case {
    std::string query;
    std::vector<bool> keeps;  // fix, typo, release
  };
  // Positive terms widen the selection and negated ones narrow it. `author:jane msg:release` keeps
  // fix by its author and release by its message, while `msg:fix -msg:typo` first takes fix and
  // typo, then drops typo. With only a negated term, as in `-sha:abcd`, everything else stays.
  for (const auto& [query, keeps] : std::vector<Case>{
           {"", {true, true, true}},
           {"branch:main", {true, true, true}},       // reference terms only
           {"msg:fix login page", {true, false, false}},
           {"msg:fix -msg:typo", {true, false, false}},
           {"sha:ABCD", {true, false, false}},
           {"-sha:abcd", {false, true, true}},
           {"sha:abc", {}},                           // too short: an error
           {"sha:", {true, true, true}},              // empty values are ignored
           {"~sha:abc", {true, true, true}},          // focused ones too
           {"~msg:fix", {true, true, true}},
           {"sha:bcd1", {false, false, false}},       // a prefix test, not a substring
           {"author:jane msg:release", {true, false, true}},
           {"msg:^fix", {false, false, false}},       // literal text
           {"msg:/^fix/", {true, true, false}},       // case-insensitive expression
           {"msg://", {true, true, true}},
           {"author:*", {true, true, true}},
           {"author:/(/", {}},                        // a broken expression: an error
       }) {
    SCOPED_TRACE(query);
    const auto filter = parse_commit_filter(repo.path(), query);
    // An empty list marks a query that must be refused, so there is no filter to try.
    if (keeps.empty()) {
      EXPECT_FALSE(filter.has_value());
      continue;
    }
    ASSERT_TRUE(filter.has_value()) << filter.error().message();
    EXPECT_EQ((std::vector<bool>{filter->matches(fix), filter->matches(typo), filter->matches(release)}),
              keeps);
  }
  EXPECT_EQ(parse_commit_filter(repo.path(), "sha:abc").error().message(),
            "SHA filters need 4 to 40 hexadecimal characters");
  // Only the opening is compared, which leaves the wording of the expression error open.
  EXPECT_TRUE(parse_commit_filter(repo.path(), "msg:/(/").error().message().starts_with(
      "invalid regular expression in `msg:/(/`: "));
}

TEST(CommitFilter, AuthorMeIsTheRepositorysOwnIdentity) {
  GitFixture repo;
  repo.git({"config", "user.name", "Me Myself"});
  repo.git({"config", "user.email", "me@example.com"});
  const auto filter = parse_commit_filter(repo.path(), "author:ME");
  ASSERT_TRUE(filter.has_value()) << filter.error().message();
  // The name alone is enough, in any case, and so is the email alone in the next check.
  EXPECT_TRUE(filter->matches(commit("a", "me myself", "other@example.com", "x")));
  EXPECT_TRUE(filter->matches(commit("a", "Someone", "ME@example.com", "x")));
  // `me` compares the whole name, unlike `author:jane`, which finds Jane Doe by a part of it.
  EXPECT_FALSE(filter->matches(commit("a", "Me Myself Too", "other@example.com", "x")));

  AuthorIdentityCache cache;
  // Three focused author terms give two matchers, and looking up `me` leaves the identity in the
  // cache.
  const auto focused = focused_author_matchers(repo.path(), "~author:me -~author:x +~author:bob", cache);
  ASSERT_TRUE(focused.has_value());
  EXPECT_EQ(focused->size(), 2u);
  EXPECT_TRUE(cache.has_value());
  // The focused term adds nothing to the commit filter.
  EXPECT_TRUE(parse_commit_filter(repo.path(), "~author:me")->empty());
}

}  // namespace
}  // namespace quorvanta::history
