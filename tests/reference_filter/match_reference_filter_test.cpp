/*
 * Checks which references a parsed filter lists, which it focuses, and how location terms narrow
 * the choice. The name tests run a fixed list of references through the filter and compare the
 * names that come back, in list order. The location tests instead pass a name together with a
 * ReferenceLocation and expect a plain yes or no.
 */
#include <gtest/gtest.h>

#include "reference_filter/reference_filter.hpp"

namespace quorvanta::reference_filter {
namespace {

using enum ReferenceKind;

struct Reference {
  ReferenceKind kind;
  std::string name;
};

// The word main appears as a whole branch name, behind one remote prefix, deeper in a remote path
// and inside a tag, so anchors, selectors and substrings give different results.
const std::vector<Reference> kReferences = {
    {Branch, "main"},          {Branch, "feature/new"}, {Branch, "feature/old"},
    {Remote, "origin/main"},   {Remote, "origin/release/main"},
    {Tag, "v1.0"},             {Tag, "main-release"},
};

// Names come back in the order of kReferences, not in the order of the filter's terms, and
// expected lists must follow that.
std::vector<std::string> listed(const ParsedReferenceFilter& filter) {
  std::vector<std::string> names;
  for (const auto& reference : kReferences) {
    if (filter.matches(reference.kind, reference.name)) names.push_back(reference.name);
  }
  return names;
}

std::vector<std::string> focused(const ParsedReferenceFilter& filter) {
  std::vector<std::string> names;
  for (const auto& reference : kReferences) {
    if (filter.matches_focus(reference.kind, reference.name)) names.push_back(reference.name);
  }
  return names;
}

// Repeats the names of kReferences in the same order; a reference added there has to be added here
// as well.
const std::vector<std::string> kAll = {"main",        "feature/new",         "feature/old",
                                       "origin/main", "origin/release/main", "v1.0",
                                       "main-release"};

struct ListCase {
  const char* name;
  std::string filter;
  std::vector<std::string> listed;
};
// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListTable, SelectsTheListedReferences) {
  EXPECT_EQ(listed(parse_reference_filter(GetParam().filter)), GetParam().listed);
}

// With branch:^main$, origin/main fails as a whole but matches once its remote name is cut off;
// origin/release/main leaves release/main and still fails. The remote selector has no such second
// try. A plain -main drops four names, the tag main-release among them, and keeps the other three.
// A filter of nothing but faulty terms, such as branch: //, lists nothing, whereas -~main is also
// an error yet lists everything, because it does not count as a reference term.
INSTANTIATE_TEST_SUITE_P(
    Filters, ListTable,
    ::testing::Values(
        ListCase{"Empty", "", kAll},
        ListCase{"CommitTermsOnly", "msg:fix login page author:me", kAll},
        ListCase{"NegatedSmartFilterOnly", "-~main", kAll},
        ListCase{"EveryTermAnError", "branch: //", {}},
        ListCase{"SubstringIgnoresCase", "MAIN", {"main", "origin/main", "origin/release/main", "main-release"}},
        ListCase{"BranchSelectorRetriesAfterRemoteName", "branch:^main$", {"main", "origin/main"}},
        ListCase{"RemoteSelectorHasNoRetry", "remote:^main$", {}},
        ListCase{"ExclusionBeatsInclusion", "feature -feature/old", {"feature/new"}},
        ListCase{"InclusionsAreAlternatives", "feature/new tag:v1", {"feature/new", "v1.0"}},
        ListCase{"ExclusionsAlone", "-main", {"feature/new", "feature/old", "v1.0"}},
        ListCase{"TagWildcard", "tags:*", {"v1.0", "main-release"}},
        ListCase{"CaretMatchesEverything", "^", kAll},
        ListCase{"RegexIsCaseInsensitiveAndUnanchored", "/RELEASE/", {"origin/release/main", "main-release"}},
        ListCase{"FocusedTermsNeverNarrow", "~branch:main", kAll},
        ListCase{"FocusedTermsLeaveOthersInCharge", "~main tag:*", {"v1.0", "main-release"}},
        ListCase{"ErrorsBesideATermAreIgnored", "Branch:x feature/old", {"feature/old"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FocusedTerms, PickByTheirSelectorAndMatcher) {
  // The branch selector covers remote branches too, but keeps out the tag main-release.
  EXPECT_EQ(focused(parse_reference_filter("~branch:main")),
            (std::vector<std::string>{"main", "origin/main", "origin/release/main"}));
  // One matching focused term is enough. The branch comes first because the list order decides,
  // although the tag term is written first.
  EXPECT_EQ(focused(parse_reference_filter("~tag:/^v/ ~feature/new")),
            (std::vector<std::string>{"feature/new", "v1.0"}));
  EXPECT_TRUE(focused(parse_reference_filter("main")).empty());
}

// The three helpers differ in their flags: local_only sets just its own, tracked_on sets
// on_remote, and only_on adds remote_only to that. The last flag decides -at:origin, which keeps a
// branch tracked on origin but refuses one that is only there.
ReferenceLocation local_only() { return {.local_only = true}; }
ReferenceLocation tracked_on(std::string remote) {
  return {.remote_names = {std::move(remote)}, .on_remote = true};
}
ReferenceLocation only_on(std::string remote) {
  return {.remote_names = {std::move(remote)}, .on_remote = true, .remote_only = true};
}

struct LocationCase {
  const char* name;
  std::string filter;
  ReferenceLocation location;
  bool accepted;
};
void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class LocationTable : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTable, AppliesLocationConstraints) {
  const auto& c = GetParam();
  // The reference is the branch topic in each case, so other at:local is refused by its name
  // although the location fits.
  EXPECT_EQ(parse_reference_filter(c.filter).matches_at(Branch, "topic", c.location), c.accepted);
}

// Positive locations are alternatives: at:remote at:local accepts either kind but refuses an empty
// location, which satisfies neither. A name term must hold in addition to them.
INSTANTIATE_TEST_SUITE_P(
    Filters, LocationTable,
    ::testing::Values(
        LocationCase{"LocalNotRemoteAcceptsLocal", "at:local -at:remote", local_only(), true},
        LocationCase{"LocalNotRemoteRefusesRemoteOnly", "at:local -at:remote", only_on("origin"), false},
        LocationCase{"LocalRefusesEmptyLocation", "at:local", {}, false},
        LocationCase{"RemoteNameIsLowerCased", "at:Origin", tracked_on("origin"), true},
        LocationCase{"OtherRemoteRefused", "at:origin", tracked_on("upstream"), false},
        LocationCase{"NegatedRemoteRefusesRemoteOnly", "-at:origin", only_on("origin"), false},
        LocationCase{"NegatedRemoteKeepsTracked", "-at:origin", tracked_on("origin"), true},
        LocationCase{"PositiveLocationsAreAlternativesRemote", "at:remote at:local", tracked_on("x"), true},
        LocationCase{"PositiveLocationsAreAlternativesLocal", "at:remote at:local", local_only(), true},
        LocationCase{"PositiveLocationsAreAlternativesNeither", "at:remote at:local", {}, false},
        LocationCase{"NameTermStillApplies", "topic at:local", local_only(), true},
        LocationCase{"NameTermRefusesFirst", "other at:local", local_only(), false},
        LocationCase{"NegatedLocalRefusesLocal", "-at:local", local_only(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FocusedLocationTerms, PickByLocationAndNeverConstrain) {
  const auto filter = parse_reference_filter("~at:local ~at:upstream");
  EXPECT_TRUE(filter.matches_focus_at(Branch, "topic", local_only()));
  EXPECT_TRUE(filter.matches_focus_at(Remote, "upstream/x", tracked_on("upstream")));
  // A branch found only on origin is neither local nor on upstream, so neither focused term picks
  // it.
  EXPECT_FALSE(filter.matches_focus_at(Remote, "origin/x", only_on("origin")));
  // Focused location terms set no constraint, so even an empty location passes.
  EXPECT_TRUE(filter.matches_location_constraints({}));
  EXPECT_TRUE(filter.matches_at(Tag, "v1", {}));
}

}  // namespace
}  // namespace quorvanta::reference_filter
