/*
 * Runs the branch checks against throwaway Git repositories and compares both the answers and the
 * exact error texts. The checks return a result that holds either a value or an error, and several
 * values are themselves optional, so a test first asserts the outer success and then looks at the
 * inner value. Most expectations come in tables where an empty optional marks a row that must
 * fail. Parsing of revision counts and configuration bytes is tested on plain strings, while
 * configuration and stash handling are read back from the repository afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <optional>
#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "branch_actions/checks.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;
using testing::write_file;

std::string message_of(const RepositoryError& error) { return error.message(); }

TEST(BranchChecks, WritableRepositoryRefusesBareBeforeStateAndOperationsInProgress) {
  BranchRepository repo;
  repo.commit("base", {{"c.txt", "base\n"}});
  const auto bare = repo.root().path() / "bare.git";
  repo.git({"init", "-q", "--bare", bare.string()});
  const auto refused_bare = writable_repository(bare);
  ASSERT_FALSE(refused_bare);
  EXPECT_EQ(message_of(refused_bare.error()),
            "bare repositories do not have a branch checkout");

  ASSERT_TRUE(writable_repository(repo.path()));
  BranchRepository merging;
  merging.make_conflict();
  const auto refused_merge = writable_repository(merging.path());
  ASSERT_FALSE(refused_merge);
  EXPECT_EQ(message_of(refused_merge.error()),
            "finish or abort the current Git operation before switching branches");

  // Unmerged paths left behind after the merge itself was given up.
  BranchRepository unmerged;
  unmerged.make_conflict();
  // Without MERGE_HEAD the merge no longer counts as running, but the index still holds the
  // conflicting stages. The refusal therefore has to come from the unmerged entries themselves,
  // and it carries the same message as a running merge.
  std::filesystem::remove(unmerged.path() / ".git" / "MERGE_HEAD");
  const auto refused_unmerged = writable_repository(unmerged.path());
  ASSERT_FALSE(refused_unmerged);
  EXPECT_EQ(message_of(refused_unmerged.error()),
            "finish or abort the current Git operation before switching branches");
}

TEST(BranchChecks, NamesAndRemotes) {
  BranchRepository repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.add_origin();
  const auto summary = repository::open_repository(repo.path());
  ASSERT_TRUE(summary);

  EXPECT_TRUE(validate_branch_name(repo.path(), "feature/x"));
  // Each name breaks a different rule: empty, readable as an option, containing the range
  // operator, containing a space, and reserved by Git. The loop variable is a std::string so that
  // it can be streamed and passed on directly.
  for (const std::string name : {"", "-x", "a..b", "bad name", "HEAD"}) {
    const auto refused = validate_branch_name(repo.path(), name);
    ASSERT_FALSE(refused) << name;
    EXPECT_NE(message_of(refused.error()).find("not a valid branch name"), std::string::npos)
        << message_of(refused.error());
  }

  EXPECT_TRUE(validate_tag_name(repo.path(), "v1.0"));
  const auto bad_tag = validate_tag_name(repo.path(), "v1..0");
  ASSERT_FALSE(bad_tag);
  EXPECT_EQ(message_of(bad_tag.error()), "invalid tag name `v1..0`");

  EXPECT_TRUE(validate_remote(*summary, "origin"));
  // Remote names must match exactly: neither letter case nor a leading space is normalised to
  // reach the configured `origin`.
  for (const std::string remote : {"Origin", " origin", "upstream"}) {
    const auto refused = validate_remote(*summary, remote);
    ASSERT_FALSE(refused) << remote;
    EXPECT_EQ(message_of(refused.error()), "remote `" + remote + "` is not configured");
  }
}

TEST(BranchChecks, TargetsCommitsAndAncestry) {
  BranchRepository repo;
  const auto first = repo.commit("first", {{"a.txt", "1\n"}});
  const auto second = repo.commit("second", {{"a.txt", "2\n"}});
  // An annotated tag is an object of its own that points to the commit. The assertion below makes
  // sure the two ids differ, otherwise the later checks could not tell an unpeeled ref target from
  // a peeled commit.
  repo.git({"tag", "-a", "-m", "annotated", "v1", first});
  const auto tag_object = repo.id("refs/tags/v1");
  ASSERT_NE(tag_object, first);

  // An absent ref is a successful answer with an empty optional, not an error, so callers can tell
  // "does not exist" from "could not be read".
  auto missing = optional_ref_target(repo.path(), "refs/heads/absent");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  auto tag = optional_ref_target(repo.path(), "refs/tags/v1");
  ASSERT_TRUE(tag);
  EXPECT_EQ(*tag, tag_object);
  auto peeled = resolve_commit(repo.path(), "v1");
  ASSERT_TRUE(peeled);
  EXPECT_EQ(*peeled, first);
  auto expression = resolve_commit(repo.path(), "HEAD~1");
  ASSERT_TRUE(expression);
  EXPECT_EQ(*expression, first);
  EXPECT_FALSE(resolve_commit(repo.path(), "absent"));
  // A leading dash would let Git take the revision for an option, so it is refused with a message
  // of its own rather than as an unknown revision.
  const auto option = resolve_commit(repo.path(), "--all");
  ASSERT_FALSE(option);
  EXPECT_EQ(message_of(option.error()), "revision `--all` cannot begin with \"-\"");

  struct Case {
    std::string ancestor;
    std::string descendant;
    // Empty means the comparison itself must fail, which is different from a false answer.
    std::optional<bool> answer;
  };
  // `second` is the child of `first`, so the answer is true in one direction and false in the
  // other, and a commit counts as its own ancestor. The last id cannot be compared, and that must
  // surface as an error instead of passing for "not an ancestor".
  const std::vector<Case> cases = {
      {second, second, true},
      {first, second, true},
      {second, first, false},
      {"0000000000000000000000000000000000000000", second, std::nullopt},
  };
  for (const auto& test : cases) {
    const auto answer = is_ancestor(repo.path(), test.ancestor, test.descendant);
    if (test.answer) {
      ASSERT_TRUE(answer) << message_of(answer.error());
      EXPECT_EQ(*answer, *test.answer) << test.ancestor << " " << test.descendant;
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(message_of(answer.error()),
                "Git failed: Git could not compare the selected branches");
    }
  }

  // A range leaves out everything reachable from its left side: `second..second` is empty and
  // gives 0, while `first..second` keeps just `second` and gives 1.
  auto none = revision_count(repo.path(), second + ".." + second);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0U);
  auto one = revision_count(repo.path(), first + ".." + second);
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, 1U);
  EXPECT_FALSE(revision_count(repo.path(), "absent..HEAD"));

  // Both sides must be full commit ids: nothing else reaches Git's range.
  const auto sides = counts_either_side(repo.path(), first, second);
  ASSERT_TRUE(sides) << message_of(sides.error());
  EXPECT_EQ(sides->only_left, 0U);
  EXPECT_EQ(sides->only_right, 1U);
  struct Refused {
    std::string left;
    std::string right;
    std::string refused;
  };
  // `main` and `HEAD` would resolve in this repository and are still refused, because they are
  // names and not ids. The third column is the side that the error must quote, so the rows cover a
  // bad left and a bad right side.
  for (const auto& test : std::vector<Refused>{{"-x", second, "-x"},
                                                {first, "-x", "-x"},
                                                {"main", second, "main"},
                                                {first, "HEAD", "HEAD"}}) {
    const auto refused = counts_either_side(repo.path(), test.left, test.right);
    ASSERT_FALSE(refused) << test.left << " " << test.right;
    EXPECT_EQ(message_of(refused.error()), "unexpected commit id " + test.refused);
  }
}

TEST(BranchChecks, RevisionCountText) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> count;
    std::string reason;
  };
  // The accepted rows reach up to the largest 64-bit value, 18446744073709551615; one more must
  // report overflow instead of wrapping to 0. A leading plus is allowed but needs digits after it,
  // and a minus is refused as an invalid digit even before a number.
  const std::vector<Case> cases = {
      {"0", 0, ""},
      {"+12", 12, ""},
      {"18446744073709551615", UINT64_MAX, ""},
      {"", std::nullopt, "cannot parse integer from empty string"},
      {"+", std::nullopt, "invalid digit found in string"},
      {"-", std::nullopt, "invalid digit found in string"},
      {"-1", std::nullopt, "invalid digit found in string"},
      {"1 2", std::nullopt, "invalid digit found in string"},
      {"18446744073709551616", std::nullopt, "number too large to fit in target type"},
  };
  for (const auto& test : cases) {
    const auto parsed = parse_revision_count(test.text);
    if (test.count) {
      ASSERT_TRUE(parsed) << test.text;
      EXPECT_EQ(*parsed, *test.count);
    } else {
      ASSERT_FALSE(parsed) << test.text;
      EXPECT_EQ(message_of(parsed.error()), "Git failed: invalid revision count: " + test.reason);
    }
  }
}

TEST(BranchChecks, ConfigValuesAreSplitAtNulTerminators) {
  using Values = std::vector<std::string>;
  struct Case {
    std::string bytes;
    std::optional<Values> values;
    std::string error;
  };
  // The lengths are given explicitly because a string built from a literal alone would stop at the
  // first NUL. In the 13-byte row two NULs in a row yield an empty value in the middle, and the
  // newline stays part of its value. A response that is empty or lacks the final NUL is refused
  // rather than read as a shorter list.
  const std::vector<Case> cases = {
      {std::string("a\0", 2), Values{"a"}, ""},
      {std::string("a\0\0line\nfeed\0", 13), Values{"a", "", "line\nfeed"}, ""},
      {"", std::nullopt, "Invalid branch upstream configuration response"},
      {"a", std::nullopt, "Invalid branch upstream configuration response"},
      {std::string("\xff\0", 2), std::nullopt, "Invalid UTF-8 in branch upstream configuration"},
  };
  for (const auto& test : cases) {
    const auto values = split_config_values(test.bytes);
    if (test.values) {
      ASSERT_TRUE(values);
      EXPECT_EQ(*values, *test.values);
    } else {
      ASSERT_FALSE(values);
      EXPECT_EQ(message_of(values.error()), "Git failed: " + test.error);
    }
  }
}

TEST(BranchChecks, ConfigValuesRoundTripThroughTheRepository) {
  BranchRepository repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  const std::string key = "branch.main.merge";

  auto unset = local_config_values(repo.path(), key);
  ASSERT_TRUE(unset);
  EXPECT_TRUE(unset->empty());
  // Nothing to unset (Git's exit code 5) is no failure.
  ASSERT_TRUE(restore_local_config_values(repo.path(), key, {}));

  // The values exercise what a careless round trip would lose: several values under one key and
  // their order, a newline inside a value, and a leading dash that Git could read as an option.
  const std::vector<std::string> values = {"refs/heads/one", "two\nlines", "-dash"};
  ASSERT_TRUE(restore_local_config_values(repo.path(), key, values));
  auto read = local_config_values(repo.path(), key);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, values);

  // Restoring replaces the whole set, so the three earlier values must be gone and not merely
  // joined by a fourth.
  ASSERT_TRUE(restore_local_config_values(repo.path(), key, {"only"}));
  read = local_config_values(repo.path(), key);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::vector<std::string>{"only"});
  ASSERT_TRUE(restore_local_config_values(repo.path(), key, {}));
  read = local_config_values(repo.path(), key);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
}

TEST(BranchChecks, AutoStashAnswersTheNewStashOnly) {
  BranchRepository repo;
  repo.commit("base", {{"a.txt", "a\n"}});

  const auto clean = auto_stash_with_message(repo.path(), "clean");
  ASSERT_TRUE(clean);
  EXPECT_EQ(*clean, std::nullopt);
  EXPECT_EQ(repo.git({"stash", "list"}), "");

  write_file(repo.path() / "untracked.txt", "u\n");
  const auto stashed = auto_stash_with_message(repo.path(), "before x");
  ASSERT_TRUE(stashed) << message_of(stashed.error());
  ASSERT_TRUE(*stashed);
  // The first dereference unwraps the result, the second the optional stash id.
  EXPECT_EQ(**stashed, repo.id("refs/stash"));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "untracked.txt"));
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: before x\n");
}

// A submodule with changes of its own shows in status, but `stash push`
// finds nothing to save: the older stash must not be taken for a new one.
TEST(BranchChecks, AutoStashWithOnlyADirtySubmoduleMakesNoStash) {
  BranchRepository repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  const auto library = repo.root().path() / "library";
  repo.git({"init", "-q", "-b", "main", library.string()});
  repo.git_in(library, {"commit", "-q", "--allow-empty", "-m", "library"});
  // Recent Git refuses to clone submodules over the file transport by default, so it is allowed
  // for this one command.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.string(), "sub"});
  repo.git({"commit", "-q", "-m", "add submodule"});
  write_file(repo.path() / "a.txt", "older change\n");
  repo.git({"stash", "push", "-q", "-m", "older"});
  write_file(repo.path() / "sub" / "inner.txt", "dirty\n");
  // Guards the premise: if status were empty, the missing stash would prove nothing about the
  // submodule case.
  ASSERT_FALSE(repo.git({"status", "--porcelain", "--untracked-files=all"}).empty());
  const auto before = repo.state();

  const auto stashed = auto_stash_with_message(repo.path(), "before x");
  ASSERT_TRUE(stashed) << message_of(stashed.error());
  EXPECT_EQ(*stashed, std::nullopt);
  EXPECT_EQ(repo.state(), before);
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: older\n");
}

}  // namespace
}  // namespace quorvanta::branch_actions
