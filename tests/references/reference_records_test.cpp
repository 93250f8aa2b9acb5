/*
 * Checks the path from raw for-each-ref style text to sorted reference lists: splitting into
 * records, converting single fields, and building branches, remote branches and tags from them.
 * The records helper produces the text that the parsers read, so its separators must match those
 * of split_records. Branch parsing also takes a counting function, and the tests pass in lambdas
 * to watch its arguments, its errors and its behaviour under concurrency. Tag parsing takes two
 * further inputs, the tags known from remotes and the commits behind nested tags.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "references/collect_references.hpp"
#include "references/reference_records.hpp"

namespace quorvanta::references {
namespace {

using namespace std::string_literals;

// Fields joined by U+001F, each record ended by NUL and Git's line feed.
std::string records(const std::vector<std::vector<std::string>>& lines) {
  std::string text;
  for (const auto& fields : lines) {
    for (std::size_t index = 0; index < fields.size(); ++index) {
      if (index > 0) text.push_back('\x1f');
      text += fields[index];
    }
    // The s suffix keeps the NUL. As a plain literal the text would end at its first character and
    // nothing would be appended.
    text += "\0\n"s;
  }
  return text;
}

TEST(SplitRecords, KeepsLineFeedsInsideFieldsAndEmptyLastFields) {
  // The literals are broken after \x1f because a hex escape swallows following hex digits, so an a
  // or b right behind it would change the character. The second record has a carriage return
  // before its NUL, and a lone NUL ends the text.
  const auto text = "refs/heads/a\x1f" "a\x1fname\nwith line feed\x1f\0\nrefs/heads/b\x1f" "b\r\0\n\0"s;
  const auto split = split_records(text);
  // The trailing NUL has nothing before it and adds no third record.
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0], (std::vector<std::string_view>{"refs/heads/a", "a", "name\nwith line feed", ""}));
  // The carriage return is dropped from the last field, whereas the line feed inside a field above
  // is kept.
  EXPECT_EQ(split[1], (std::vector<std::string_view>{"refs/heads/b", "b"}));
}

TEST(FieldConversions, ReadDatesNamesAndAddresses) {
  EXPECT_EQ(parse_unix_timestamp("+17"), 17);
  EXPECT_EQ(parse_unix_timestamp("-17"), -17);
  // The whole text must be a number: signs alone, spaces and exponents are refused. The last value
  // is one above the largest 64-bit signed integer, so overflow gives no value rather than a
  // wrapped one.
  for (const auto text : {"", "-", "+", " 5", "5 ", "1e3", "9223372036854775808"}) {
    EXPECT_EQ(parse_unix_timestamp(text), std::nullopt) << text;
  }
  // Only a zero-length text counts as empty; a space is kept because nothing is trimmed here.
  EXPECT_EQ(non_empty(" "), " ");
  EXPECT_EQ(non_empty(""), std::nullopt);
  // Spaces and angle brackets are stripped from both ends, repeated brackets included. The next
  // case shows that a no-break space counts as a space too, and when nothing remains there is no
  // address.
  EXPECT_EQ(clean_email(" <<ada@example.com>> "), "ada@example.com");
  EXPECT_EQ(clean_email("\u00A0plain@example.com"), "plain@example.com");
  EXPECT_EQ(clean_email("<>"), std::nullopt);
  EXPECT_EQ(clean_email(""), std::nullopt);

  // The fallback works field by field: the date and address are missing in the first set and come
  // from the second, while the name Primary stays.
  const auto merged = TagMetadata::with_fallback({std::nullopt, "Primary", std::nullopt},
                                                 {5, "Fallback", "f@example.com"});
  EXPECT_EQ(merged.created_at, 5);
  EXPECT_EQ(merged.author_name, "Primary");
  EXPECT_EQ(merged.author_email, "f@example.com");
}

TEST(ParseReferenceRecordsWithCounts, LooksUpUpstreamTargetsAndCounts) {
  // Only the display name and target are set, since an upstream is looked up by display name to
  // find the commit to count against.
  RepositoryReference remote;
  remote.display_name = "origin/main";
  remote.target = "remote-main";
  RepositoryReference shadowed;
  shadowed.display_name = "topic";
  shadowed.target = "remote-topic";

  // The seven fields are full name, display name, target, upstream, author date, author name and
  // author address.
  const auto text = records({{"refs/heads/main", "main", "local-main", "origin/main", "+10", "Ada", "<ada@x>"},
                             {"refs/heads/topic", "topic", "local-topic", "", "", "", ""},
                             {"refs/heads/follow", "follow", "local-follow", "topic", "x", "Bo", ""},
                             {"refs/heads/gone", "gone", "local-gone", "origin/gone", "1", "", "<>"}});
  // The calls are recorded without a lock and compared in order, so this test relies on counting
  // one branch at a time when no concurrency is passed.
  std::vector<std::pair<std::string, std::optional<std::string>>> calls;
  const CountingFunction count = [&](std::string_view local, std::optional<std::string_view> upstream)
      -> std::expected<AheadBehind, RepositoryError> {
    calls.emplace_back(std::string(local), upstream ? std::optional(std::string(*upstream)) : std::nullopt);
    // The ahead value is the number of the call, which ties each result to its branch: main is
    // counted first and gets 1.
    return AheadBehind{static_cast<std::uint32_t>(calls.size()), 7};
  };

  const auto branches = parse_reference_records_with_counts(ReferenceKind::Branch, text, {remote, shadowed}, count);
  ASSERT_TRUE(branches.has_value());
  // A local branch named like a remote branch's display name takes its place.
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected_calls = {
      {"local-main", "remote-main"}, {"local-topic", std::nullopt},
      {"local-follow", "local-topic"}, {"local-gone", std::nullopt}};
  // The upstream topic resolves to local-topic, not remote-topic. The upstream origin/gone matches
  // nothing, so its branch is still counted, but without an upstream commit.
  EXPECT_EQ(calls, expected_calls);
  EXPECT_EQ(Json((*branches)[0]), Json::parse(R"({
      "fullName":"refs/heads/main","displayName":"main","kind":"branch","target":"local-main",
      "peeledTarget":null,"upstream":"origin/main","ahead":1,"behind":7,"local":true,"remoteNames":[],
      "tagCreatedAt":null,"tagAuthorName":null,"tagAuthorEmail":null,
      "headAuthoredAt":10,"headAuthorName":"Ada","headAuthorEmail":"ada@x"})"));
  EXPECT_EQ((*branches)[1].upstream, std::nullopt);
  // The date field was x. An unreadable date leaves the value empty and does not reject the
  // record.
  EXPECT_EQ((*branches)[2].head_authored_at, std::nullopt);
  // The upstream name survives even though no commit was found for it.
  EXPECT_EQ((*branches)[3].upstream, "origin/gone");
  EXPECT_EQ((*branches)[3].head_author_email, std::nullopt);
}

TEST(ParseReferenceRecordsWithCounts, FailsOnMalformedRecordsAndCountingErrors) {
  const CountingFunction zero = [](std::string_view, std::optional<std::string_view>)
      -> std::expected<AheadBehind, RepositoryError> { return AheadBehind{0, 0}; };
  // Six fields instead of seven: the record is refused as a whole, not filled up with empty
  // values.
  const auto short_record = records({{"refs/heads/a", "a", "t", "", "1", "n"}});
  EXPECT_EQ(parse_reference_records_with_counts(ReferenceKind::Branch, short_record, {}, zero).error().message(),
            "Git failed: unexpected branch reference output");

  // An error from the counting function must come back unchanged and take the place of the whole
  // list.
  const CountingFunction failing = [](std::string_view, std::optional<std::string_view>)
      -> std::expected<AheadBehind, RepositoryError> {
    return std::unexpected(RepositoryError::git_failed("counting failed"));
  };
  const auto text = records({{"refs/heads/a", "a", "t", "", "1", "n", "e"}});
  EXPECT_EQ(parse_reference_records_with_counts(ReferenceKind::Branch, text, {}, failing).error().message(),
            "Git failed: counting failed");

  EXPECT_EQ(parse_remote_branch_records(records({{"refs/remotes/o/a", "o/a"}})).error().message(),
            "Git failed: unexpected remote reference output");
  EXPECT_EQ(parse_tag_records(records({{"refs/tags/v"}}), {}).error().message(),
            "Git failed: unexpected tag reference output");
}

// With more than one count running at a time, results arrive in a different order from the
// branches. The delays below force this, so both the list and the choice of error must follow the
// position of the branch, not the time of the answer.
TEST(ParseReferenceRecordsWithCounts, ConcurrentCountsKeepBranchOrderAndTheFirstError) {
  std::vector<std::vector<std::string>> fields;
  for (int branch = 0; branch < 11; ++branch) {
    const auto name = "b" + std::to_string(branch);
    // The target is the branch number as text, which lets the counting function derive its delay
    // and result from its argument alone.
    fields.push_back({"refs/heads/" + name, name, std::to_string(branch), "", "1", "n", "e"});
  }
  const auto text = records(fields);
  // Earlier branches answer later, so a result kept in finishing order would be out of place.
  const CountingFunction slow_first = [](std::string_view local, std::optional<std::string_view>)
      -> std::expected<AheadBehind, RepositoryError> {
    const auto number = static_cast<std::uint32_t>(std::stoul(std::string(local)));
    // b0 sleeps 44 ms and b10 only 4 ms. Of the two failing branches, b9 sleeps 8 ms and b5 24 ms,
    // so when both run together b9 fails first, yet the error of b5 must be reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * (11 - number)));
    if (number == 5 || number == 9) {
      return std::unexpected(RepositoryError::git_failed("counting failed at " + std::string(local)));
    }
    return AheadBehind{number, number * 2};
  };
  // The values cover one at a time, fewer workers than the eleven branches, and more than there
  // are branches.
  for (const std::size_t concurrency : {1U, 4U, 16U}) {
    SCOPED_TRACE(concurrency);
    EXPECT_EQ(parse_reference_records_with_counts(ReferenceKind::Branch, text, {}, slow_first, concurrency)
                  .error()
                  .message(),
              "Git failed: counting failed at 5");
  }

  const CountingFunction doubling = [](std::string_view local, std::optional<std::string_view>)
      -> std::expected<AheadBehind, RepositoryError> {
    const auto number = static_cast<std::uint32_t>(std::stoul(std::string(local)));
    // The same reversed delays, from 22 ms down to 2 ms, but without failures, so the order of the
    // list itself can be checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (11 - number)));
    return AheadBehind{number, number * 2};
  };
  const auto branches = parse_reference_records_with_counts(ReferenceKind::Branch, text, {}, doubling, 4);
  ASSERT_TRUE(branches.has_value());
  ASSERT_EQ(branches->size(), 11U);
  for (std::uint32_t index = 0; index < 11; ++index) {
    EXPECT_EQ((*branches)[index].display_name, "b" + std::to_string(index));
    EXPECT_EQ((*branches)[index].ahead, index);
    EXPECT_EQ((*branches)[index].behind, index * 2);
  }
}

// The seventh field of a remote record holds the target of a symbolic reference. origin/HEAD has
// one and is left out, since it would only repeat origin/main under another name.
TEST(ParseRemoteBranchRecords, SkipsSymbolicReferences) {
  const auto remotes = parse_remote_branch_records(
      records({{"refs/remotes/origin/HEAD", "origin", "c1", "1", "A", "<a@x>", "refs/remotes/origin/main"},
               {"refs/remotes/origin/main", "origin/main", "c1", "1", "A", "<a@x>", ""}}));
  ASSERT_TRUE(remotes.has_value());
  ASSERT_EQ(remotes->size(), 1u);
  EXPECT_EQ((*remotes)[0].kind, ReferenceKind::Remote);
  EXPECT_FALSE((*remotes)[0].local);
  EXPECT_EQ((*remotes)[0].head_author_name, "A");
}

TEST(ParseTagRecords, TakesCreationFactsFromTaggerCommitterOrOriginRemote) {
  // The twelve fields are full name, display name, object, peeled object, object type, three
  // tagger fields, three committer fields, and the type of the peeled object.
  const auto text = records({
      // annotated: tag object t1 on commit c1
      {"refs/tags/annotated", "annotated", "t1", "c1", "tag", "100", "Tess", "<tess@x>", "", "", "", "commit"},
      // lightweight on c2
      {"refs/tags/light", "light", "c2", "", "commit", "", "", "", "200", "Cyd", "<cyd@x>", ""},
      // lightweight on a tree
      {"refs/tags/tree", "tree", "tr", "", "tree", "", "", "", "", "", "", ""},
      // annotated tag whose tagger is missing: committer facts stand in
      {"refs/tags/bare", "bare", "t2", "c3", "tag", "", "", "", "300", "Cyd", "<cyd@x>", "commit"},
      // a tag of the tag t1: peeled on to c1, where the remote carries it
      {"refs/tags/outer", "outer", "t3", "t1", "tag", "400", "Tess", "<tess@x>", "", "", "", "tag"},
  });
  // Each entry holds the remote, the commit its tag leads to, and the date, name and address known
  // there. Fork points elsewhere, so it must not appear among the remotes of annotated.
  RemoteTagMap remote_tags;
  remote_tags["annotated"] = {{"upstream", "c1", 1, "Up", std::nullopt},
                              {"origin", "c1", 2, std::nullopt, "origin@x"},
                              {"fork", "elsewhere", 3, "Fork", "fork@x"}};
  remote_tags["light"] = {{"upstream", "c2", std::nullopt, std::nullopt, std::nullopt},
                          {"mirror", "c2", 9, "Mirror", std::nullopt}};
  remote_tags["outer"] = {{"origin", "c1", std::nullopt, std::nullopt, std::nullopt}};
  // Only outer has tag as its last field, so its peeled object t1 needs another lookup. The answer
  // is passed to the parser below as the pair t1 and c1.
  EXPECT_EQ(nested_tag_ids(text), (std::vector<std::string>{"t1"}));

  const auto tags = parse_tag_records(text, remote_tags, {{"t1", "c1"}});
  ASSERT_TRUE(tags.has_value());
  ASSERT_EQ(tags->size(), 5u);
  const auto& annotated = (*tags)[0];
  EXPECT_EQ(annotated.target, "t1");
  EXPECT_EQ(annotated.peeled_target, "c1");
  EXPECT_EQ(annotated.remote_names, (std::vector<std::string>{"upstream", "origin"}));
  // origin's facts win over the local tagger's, absent values included.
  EXPECT_EQ(annotated.tag_created_at, 2);
  EXPECT_EQ(annotated.tag_author_name, std::nullopt);
  EXPECT_EQ(annotated.tag_author_email, "origin@x");

  const auto& light = (*tags)[1];
  EXPECT_EQ(light.peeled_target, std::nullopt);
  // A lightweight tag has no peeled object, so its own target c2 is compared with the remotes'
  // commits.
  EXPECT_EQ(light.remote_names, (std::vector<std::string>{"upstream", "mirror"}));
  EXPECT_EQ(light.tag_created_at, 9);  // the first remote with any facts
  EXPECT_EQ(light.tag_author_name, "Mirror");

  const auto& tree = (*tags)[2];
  // A tree has neither tagger nor committer, and no remote carries this tag, so there is no source
  // for any fact.
  EXPECT_EQ(tree.tag_created_at, std::nullopt);
  EXPECT_EQ(tree.tag_author_name, std::nullopt);
  EXPECT_TRUE(tree.remote_names.empty());

  EXPECT_EQ((*tags)[3].tag_created_at, 300);
  EXPECT_EQ((*tags)[3].tag_author_email, "cyd@x");
  // Git peeled outer one step to t1; the lookup replaces that with c1. Without it the match with
  // origin, which reports c1, would fail.
  EXPECT_EQ((*tags)[4].peeled_target, "c1");
  EXPECT_EQ((*tags)[4].remote_names, (std::vector<std::string>{"origin"}));
  EXPECT_EQ(Json(annotated)["kind"], "tag");
  EXPECT_TRUE(annotated.local);
}

TEST(SortReferences, OrdersByKindThenDisplayNameBytes) {
  std::vector<RepositoryReference> list;
  // The items are added out of order on purpose, with two branches both named a.
  const auto add = [&](ReferenceKind kind, std::string name, std::string target = "") {
    RepositoryReference reference;
    reference.kind = kind;
    reference.display_name = std::move(name);
    reference.target = std::move(target);
    list.push_back(std::move(reference));
  };
  add(ReferenceKind::Tag, "a");
  add(ReferenceKind::Remote, "origin/z");
  add(ReferenceKind::Branch, "main");
  add(ReferenceKind::Branch, "a/b");
  add(ReferenceKind::Branch, "Main");
  add(ReferenceKind::Branch, "a", "first");
  add(ReferenceKind::Branch, "\u00e9");
  add(ReferenceKind::Branch, "a", "second");
  // Branches come before remotes and remotes before tags. Within a kind bytes decide: capital M
  // sorts before a, and the accented letter, whose UTF-8 form starts above the ASCII range, comes
  // last.
  sort_references(list);
  std::vector<std::string> order;
  // The target is appended to tell the two branches named a apart: equal names must keep the order
  // in which they were added.
  for (const auto& reference : list) order.push_back(reference.display_name + reference.target);
  EXPECT_EQ(order, (std::vector<std::string>{"Main", "afirst", "asecond", "a/b", "main", "\u00e9",
                                             "origin/z", "a"}));
}

}  // namespace
}  // namespace quorvanta::references
