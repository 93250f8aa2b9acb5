// The readers of a tag reconciliation's Git output, and its argument batches.

#include <gtest/gtest.h>

#include "remote_actions/tag_reconciliation.hpp"

namespace quorvanta::remote_actions {
namespace {

// Object IDs of 40 digits are SHA-1 and of 64 digits SHA-256. The capital letters in kLong show
// that upper-case digits are accepted too.
const std::string kA(40, 'a');
const std::string kB(40, 'b');
const std::string kLong(64, 'C');

// Turns both outcomes into text, so one comparison covers them and a failed check prints the
// refusal.
std::string refusal_or_accepted(const Result<void>& result) {
  return result ? std::string("accepted") : result.error().message();
}

TEST(TagArgumentBatches, SplitByCountAndBytes) {
  // A refused list also gives an empty result here, the same as no batches, so the refusal is
  // checked separately below.
  const auto sizes = [](std::size_t count, std::size_t length) {
    auto batches = tag_argument_batches(std::vector<std::string>(count, std::string(length, 'x')));
    std::vector<std::size_t> result;
    if (batches) {
      for (const auto& batch : *batches) result.push_back(batch.size());
    }
    return result;
  };
  EXPECT_EQ(sizes(0, 1), std::vector<std::size_t>{});
  // Here the limit of 128 arguments decides, as the bytes are far below theirs. The byte cases fit
  // a cost of length plus 3: four of 2000 make 8012 and a fifth would pass 8192, while two of 4094
  // make 8194 and are split.
  EXPECT_EQ(sizes(129, 10), (std::vector<std::size_t>{128, 1}));
  EXPECT_EQ(sizes(256, 10), (std::vector<std::size_t>{128, 128}));
  EXPECT_EQ(sizes(5, 2000), (std::vector<std::size_t>{4, 1}));
  EXPECT_EQ(sizes(2, 4093), std::vector<std::size_t>{2});  // exactly 8192
  EXPECT_EQ(sizes(2, 4094), (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(sizes(2, 8189), (std::vector<std::size_t>{1, 1}));

  // At 8190 + 3 = 8193 the argument does not fit even a batch of its own, and it refuses the whole
  // list, "short" included.
  const auto too_long = tag_argument_batches({"short", std::string(8190, 'x')});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "A tag argument is too long to reconcile safely.");

  // Order is kept across batches.
  std::vector<std::string> names;
  for (int index = 0; index < 130; ++index) names.push_back(std::to_string(index));
  const auto batches = tag_argument_batches(names);
  ASSERT_TRUE(batches);
  EXPECT_EQ(batches->at(0).front(), "0");
  EXPECT_EQ(batches->at(0).back(), "127");
  EXPECT_EQ(batches->at(1), (std::vector<std::string>{"128", "129"}));
}

TEST(LocalTagTargets, KeepOnlyRequestedTagsAndCheckThem) {
  const std::unordered_set<std::string> requested = {"refs/tags/v1", "refs/tags/v2"};
  using namespace std::string_literals;
  // The s suffix keeps the NUL between name and ID; a plain literal would end there. The entry for
  // refs/tags/other has no valid ID but was not requested, so it is skipped unchecked.
  const auto parsed = parse_local_tag_targets(
      "refs/tags/other\0not-an-id\nrefs/tags/v1\0"s + kA + "\nrefs/tags/v2\0"s + kLong + "\n",
      requested);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (TagTargets{{"refs/tags/v1", kA}, {"refs/tags/v2", kLong}}));

  struct Case {
    std::string listing;
    std::string text;
  };
  // The first case shows that a missing NUL is refused even for a tag nobody requested. The others
  // are an empty line, an ID of 39 digits and a requested tag listed twice.
  const std::vector<Case> cases = {
      {"refs/tags/other " + kA + "\n", "Unrecognized local tag response; local tags were not changed."},
      {"refs/tags/v1\0"s + kA + "\n\n", "Unrecognized local tag response; local tags were not changed."},
      {"refs/tags/v1\0"s + kA.substr(1) + "\n", "Unrecognized tag object ID; local tags were not changed."},
      {"refs/tags/v1\0"s + kA + "\nrefs/tags/v1\0"s + kB + "\n",
       "Duplicate local tag response; local tags were not changed."},
  };
  for (const auto& test : cases) {
    const auto result = parse_local_tag_targets(test.listing, requested);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Git failed: " + test.text);
  }
}

TEST(RemoteTagBatch, ReportsChangedTargetsAndRefusesAnythingElse) {
  const TagTargets local = {{"refs/tags/release", kA}, {"refs/tags/v1", kA}};
  const std::unordered_set<std::string> batch = {"refs/tags/release", "refs/tags/v1"};
  std::unordered_set<std::string> reported;
  std::vector<ChangedTag> changed;
  // "release" has the same ID on both sides and is left out; v1 is reported with its local ID,
  // then the remote one. The carriage return before the newline is tolerated.
  ASSERT_TRUE(read_remote_tag_batch(kA + "\trefs/tags/release\n" + kB + "\trefs/tags/v1\r\n", batch,
                                    reported, local, changed));
  EXPECT_EQ(changed, (std::vector<ChangedTag>{{"v1", kA, kB}}));

  const std::string unrecognized =
      "Git failed: Unrecognized remote tag response; local tags were not changed.";
  struct Case {
    std::string listing;
    std::unordered_set<std::string> earlier;
    std::string text;
  };
  // The first reference merely ends in a requested name, which a Git pattern can match, so names
  // must be equal in full. The third was already reported by an earlier batch, so a repeat is
  // caught across batches as well as within one.
  const std::vector<Case> cases = {
      {kB + "\trefs/tags/old/refs/tags/release\n", {}, unrecognized},
      {kB + "\trefs/tags/v1\n" + kB + "\trefs/tags/v1\n", {}, unrecognized},
      {kB + "\trefs/tags/v1\n", {"refs/tags/v1"}, unrecognized},
      {kB + "\trefs/tags/v1 extra\n", {}, unrecognized},
      {"warning: redirecting\n", {}, unrecognized},
      {"\n", {}, unrecognized},
      {"zz\trefs/tags/v1\n", {}, "Git failed: Unrecognized tag object ID; local tags were not changed."},
  };
  for (const auto& test : cases) {
    // A copy, because the reader takes the set of reported tags by reference and the case itself
    // is const.
    auto seen = test.earlier;
    std::vector<ChangedTag> ignored;
    EXPECT_EQ(refusal_or_accepted(read_remote_tag_batch(test.listing, batch, seen, local, ignored)), test.text)
        << test.listing;
  }
}

TEST(FetchedObjectVerification, EveryObjectInOrderWithAKnownType) {
  const std::vector<std::string> objects = {kA, kB};
  EXPECT_EQ(refusal_or_accepted(verify_fetched_objects(kA + " commit\n" + kB + " tag\n", objects)), "accepted");
  const std::string text =
      "Git failed: Could not verify all fetched tag objects; local tags were not changed.";
  // In turn: an object short, the right objects in the wrong order, a type that is not known, a
  // surplus field and a surplus line.
  for (const auto& output : std::vector<std::string>{
           kA + " commit\n",
           kB + " tag\n" + kA + " commit\n",
           kA + " commit\n" + kB + " missing\n",
           kA + " commit\n" + kB + " tag extra\n",
           kA + " commit\n" + kB + " tag\n" + kB + " tag\n",
       }) {
    EXPECT_EQ(refusal_or_accepted(verify_fetched_objects(output, objects)), text) << output;
  }
}

TEST(RemoteTagNames, SkipPeeledAndForeignReferences) {
  // This reader skips what it can't use instead of refusing it: a peeled entry, a branch, a line
  // without a reference and one lacking the full prefix. A name ends at the first blank, so "a/b
  // x" gives "a/b", and a bare "refs/tags/" gives an empty name.
  const auto names = parse_remote_tag_names(kA + "\trefs/tags/v1\n" + kB + "\trefs/tags/v1^{}\n" +
                                            kA + "\trefs/heads/main\n" + kA + "\trefs/tags/a/b x\n" +
                                            "lonely\n" + kA + "\trefs/tags/\n" + kA + "\trefs/tag\n");
  EXPECT_EQ(names, (std::unordered_set<std::string>{"v1", "a/b", ""}));
}

}  // namespace
}  // namespace quorvanta::remote_actions
