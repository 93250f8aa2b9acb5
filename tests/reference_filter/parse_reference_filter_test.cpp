/*
 * Checks how a filter string is cut into words and how those words become accepted terms or
 * diagnostics. The table cases state both results as JSON text, which is parsed and compared with
 * the JSON form of what the parser returned, so spacing in the expected text does not matter.
 * Commit search terms such as msg: and author: appear in neither result. A separate test calls the
 * word splitter directly.
 */
#include <gtest/gtest.h>

#include "reference_filter/reference_filter.hpp"

namespace quorvanta::reference_filter {
namespace {

struct ParseCase {
  const char* name;
  std::string filter;
  // The comparison is exact, so a term without a selector must say null, and location may appear
  // just for at: terms. For example, -branch:/^fix/ keeps the whole word as raw, sets negated, and
  // has the selector branch and the pattern ^fix in regex mode, with the slashes removed.
  const char* terms;        // JSON of the accepted terms
  // The token is the whole word with its sign, as in -tag:/(v1/, and the message must match to the
  // letter, including the reason at its end. An error does not stop the parser: the word main
  // after that token is still accepted.
  const char* diagnostics;  // JSON of the diagnostics
  // Also true when the reference terms were all rejected, as with branch: alone. It is false for
  // an empty filter, for commit terms alone and for -~main. This separates a filter whose terms
  // are all faulty from one that has no reference terms.
  bool has_reference_terms;
};
// Lets GoogleTest show the case name when a case fails.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTermsAndDiagnostics) {
  const auto& c = GetParam();
  const auto parsed = parse_reference_filter(c.filter);
  EXPECT_EQ(Json(parsed.terms), Json::parse(c.terms));
  EXPECT_EQ(Json(parsed.diagnostics), Json::parse(c.diagnostics));
  EXPECT_EQ(parsed.has_reference_terms, c.has_reference_terms);
  // Accepted terms and compiled ones must pair up, so a rejected word may not leave a compiled
  // entry behind.
  EXPECT_EQ(parsed.compiled_terms.size(), parsed.terms.size());
}

// A commit term's value runs on over the following words until a reference key: in -author:Jane
// Doe branch:main the word Doe belongs to the author, and only branch:main becomes a term. sha:
// does not end a message, so msg:fix sha:abc main yields nothing. A lone sign is an ordinary
// pattern, and -~ is a negated search for the tilde. A leading ^ or a trailing $ makes the entire
// value an expression, so /x$ keeps its slash. Expressions keep their case, while substrings and
// locations are lower-cased by full Unicode rules: the last sigma of ΣΟΣ becomes ς.
INSTANTIATE_TEST_SUITE_P(
    Filters, ParseTable,
    ::testing::Values(
        ParseCase{"Empty", "", "[]", "[]", false},
        ParseCase{"UnicodeWhiteSpaceOnly", " \t\u3000\u2029 ", "[]", "[]", false},
        ParseCase{"CommitTermsOnly", "msg:fix login page author:me", "[]", "[]", false},
        ParseCase{"ShaDoesNotEndMessage", "msg:fix sha:abc main", "[]", "[]", false},
        ParseCase{"SignedAuthorValueRunsToKey", "-author:Jane Doe branch:main",
                  R"([{"raw":"branch:main","negated":false,"focused":false,"selector":"branch",
                       "pattern":"main","mode":"substring"}])",
                  "[]", true},
        ParseCase{"MessageEndsAtTagKey", "msg:fix tag:release",
                  R"([{"raw":"tag:release","negated":false,"focused":false,"selector":"tag",
                       "pattern":"release","mode":"substring"}])",
                  "[]", true},
        ParseCase{"WordsSplitAtIdeographicSpace", "main\u3000tags:v1",
                  R"([{"raw":"main","negated":false,"focused":false,"selector":null,
                       "pattern":"main","mode":"substring"},
                      {"raw":"tags:v1","negated":false,"focused":false,"selector":"tag",
                       "pattern":"v1","mode":"substring"}])",
                  "[]", true},
        ParseCase{"NegatedSmartFilter", "-~main", "[]",
                  R"([{"level":"error","token":"-~main",
                       "message":"smart history filters cannot be negated"}])",
                  false},
        ParseCase{"EmptyValue", "branch:", "[]",
                  R"([{"level":"error","token":"branch:",
                       "message":"filters need a search term after `:`"}])",
                  true},
        ParseCase{"KeysAreCaseSensitive", "Branch:main", "[]",
                  R"([{"level":"error","token":"Branch:main",
                       "message":"unsupported selector `Branch`; use `at:`, `branch:`, `remote:`, or `tag:`"}])",
                  true},
        ParseCase{"EmptyKey", ":main", "[]",
                  R"([{"level":"error","token":":main",
                       "message":"unsupported selector ``; use `at:`, `branch:`, `remote:`, or `tag:`"}])",
                  true},
        ParseCase{"UnsupportedKeyBeforeEmptyValue", "foo:", "[]",
                  R"([{"level":"error","token":"foo:",
                       "message":"unsupported selector `foo`; use `at:`, `branch:`, `remote:`, or `tag:`"}])",
                  true},
        ParseCase{"LoneSigns", "- ~ +",
                  R"([{"raw":"-","negated":false,"focused":false,"selector":null,"pattern":"-","mode":"substring"},
                      {"raw":"~","negated":false,"focused":false,"selector":null,"pattern":"~","mode":"substring"},
                      {"raw":"+","negated":false,"focused":false,"selector":null,"pattern":"+","mode":"substring"}])",
                  "[]", true},
        ParseCase{"NegatedTilde", "-~",
                  R"([{"raw":"-~","negated":true,"focused":false,"selector":null,"pattern":"~","mode":"substring"}])",
                  "[]", true},
        ParseCase{"PlusThenFocus", "+~remote:origin",
                  R"([{"raw":"+~remote:origin","negated":false,"focused":true,"selector":"remote",
                       "pattern":"origin","mode":"substring"}])",
                  "[]", true},
        ParseCase{"SlashAloneIsSubstring", "/",
                  R"([{"raw":"/","negated":false,"focused":false,"selector":null,"pattern":"/","mode":"substring"}])",
                  "[]", true},
        ParseCase{"EmptyExpression", "//", "[]",
                  R"([{"level":"error","token":"//","message":"regular expressions cannot be empty"}])",
                  true},
        ParseCase{"DollarMakesWholeValueAnExpression", "/x$",
                  R"([{"raw":"/x$","negated":false,"focused":false,"selector":null,"pattern":"/x$","mode":"regex"}])",
                  "[]", true},
        ParseCase{"NegatedSlashExpression", "-branch:/^fix/",
                  R"([{"raw":"-branch:/^fix/","negated":true,"focused":false,"selector":"branch",
                       "pattern":"^fix","mode":"regex"}])",
                  "[]", true},
        ParseCase{"ExpressionKeepsItsCase", "remotes:^ORIGIN/",
                  R"([{"raw":"remotes:^ORIGIN/","negated":false,"focused":false,"selector":"remote",
                       "pattern":"^ORIGIN/","mode":"regex"}])",
                  "[]", true},
        ParseCase{"Wildcards", "* tag:.*",
                  R"([{"raw":"*","negated":false,"focused":false,"selector":null,"pattern":"*","mode":"substring"},
                      {"raw":"tag:.*","negated":false,"focused":false,"selector":"tag","pattern":".*","mode":"substring"}])",
                  "[]", true},
        ParseCase{"ValueKeepsLaterColons", "branch:a:b",
                  R"([{"raw":"branch:a:b","negated":false,"focused":false,"selector":"branch",
                       "pattern":"a:b","mode":"substring"}])",
                  "[]", true},
        ParseCase{"LocationIsLowerCasedNeverAnExpression", "at:Origin -at:/X/",
                  R"([{"raw":"at:Origin","negated":false,"focused":false,"selector":null,
                       "location":"origin","pattern":"origin","mode":"substring"},
                      {"raw":"-at:/X/","negated":true,"focused":false,"selector":null,
                       "location":"/x/","pattern":"/x/","mode":"substring"}])",
                  "[]", true},
        ParseCase{"EmptyLocation", "at:", "[]",
                  R"([{"level":"error","token":"at:","message":"filters need a search term after `:`"}])",
                  true},
        ParseCase{"FullUnicodeLowerCase", "\u00C4RGER \u0130stanbul \u03A3\u039F\u03A3",
                  R"([{"raw":"ÄRGER","negated":false,"focused":false,"selector":null,"pattern":"ärger","mode":"substring"},
                      {"raw":"İstanbul","negated":false,"focused":false,"selector":null,"pattern":"i̇stanbul","mode":"substring"},
                      {"raw":"ΣΟΣ","negated":false,"focused":false,"selector":null,"pattern":"σος","mode":"substring"}])",
                  "[]", true},
        ParseCase{"InvalidExpressionNamesWholeTerm", "-tag:/(v1/ main",
                  R"([{"raw":"main","negated":false,"focused":false,"selector":null,"pattern":"main","mode":"substring"}])",
                  R"([{"level":"error","token":"-tag:/(v1/",
                       "message":"invalid regular expression in `-tag:/(v1/`: missing ): (v1"}])",
                  true},
        ParseCase{"InvalidAnchoredExpression", "^[z-a]",
                  "[]",
                  R"([{"level":"error","token":"^[z-a]",
                       "message":"invalid regular expression in `^[z-a]`: invalid character class range: z-a"}])",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first input has leading, doubled and trailing white space, none of which may produce an
// empty word. In the second, the literal is written in two pieces because a \x escape takes in
// every hex digit after it, and the letter b would otherwise become part of the number.
TEST(SplitTerms, CutsAtEveryUnicodeWhiteSpaceAndDropsEmptyWords) {
  EXPECT_EQ(split_terms("  a\u00A0b\u2003\u2003c\n"), (std::vector<std::string>{"a", "b", "c"}));
  // U+001F is a field separator, not white space.
  EXPECT_EQ(split_terms("a\x1f" "b"), (std::vector<std::string>{"a\x1f" "b"}));
}

}  // namespace
}  // namespace quorvanta::reference_filter
