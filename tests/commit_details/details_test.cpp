/*
 * Checks what the commit-details queries answer for a commit, a merge, a tag and a pair of
 * compared commits. The fixture tests each build the same small history with real Git, run a query
 * on it and compare the fields, JSON or error text with what that history holds. The last two
 * tests need no repository and call the metadata splitter and the parent choice directly. Expected
 * counts follow from the contents in build_history, so an edit there has to be matched here.
 */
#include "commit_details/details.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "commit_details/history_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::commit_details {
namespace {

using test::History;
using testing::GitFixture;

class Details : public ::testing::Test {
 protected:
  void SetUp() override { history = test::build_history(repo); }

  // Generation 7 is an arbitrary marker that the JSON test expects to find again. A failed query
  // is recorded as a test failure and answered with empty details, so the calling test runs on and
  // reports its other expectations too.
  CommitDetails details(std::string_view commit, std::optional<std::string> parent = std::nullopt) {
    auto payload = query_commit_details_in_repository(repo.path(), commit, parent, 7);
    if (!payload) ADD_FAILURE() << payload.error().message();
    return payload ? payload->commit : CommitDetails{};
  }
  // The pointer refers into the caller's details, so those must be a named object that outlives
  // it, not the temporary that details() returns. A missing path records a failure and gives null.
  const files::ChangedFile* file(const CommitDetails& details, std::string_view path) {
    for (const auto& file : details.files) {
      if (file.path == path) return &file;
    }
    ADD_FAILURE() << "no changed file " << path;
    return nullptr;
  }

  GitFixture repo;
  History history;
};

TEST_F(Details, RootCommitListsTheWholeTreeAsAdded) {
  const auto root = details(history.root);
  EXPECT_TRUE(root.parents.empty());
  EXPECT_FALSE(root.compared_parent);
  ASSERT_EQ(root.files.size(), 6u);
  for (const auto& file : root.files) {
    EXPECT_EQ(file.status, "A") << file.path;
    // A root commit has no older side, so each old mode is all zeros and differs from whatever
    // mode the file was added with.
    EXPECT_EQ(file.old_mode, "000000") << file.path;
    EXPECT_TRUE(file.mode_changed) << file.path;
  }
  EXPECT_TRUE(file(root, "bin.dat")->binary);
  EXPECT_EQ(file(root, "back\\slash.txt")->additions, 1u);
  EXPECT_EQ(root.additions, 6u + 1 + 3 + 1 + 2);  // the binary file counts nothing
  EXPECT_EQ(root.deletions, 0u);
  EXPECT_EQ(root.subject, "Root commit");
  EXPECT_EQ(root.body, "");
}

TEST_F(Details, SecondCommitShowsRenameBinaryModeAndSubmoduleChanges) {
  const auto second = details(history.second);
  EXPECT_EQ(second.parents, std::vector{history.root});
  EXPECT_EQ(second.compared_parent, history.root);
  const auto* renamed = file(second, "b.txt");
  ASSERT_NE(renamed, nullptr);
  // Git writes a rename as R and a three-digit similarity score. The edit keeps 24 of the file's
  // 28 bytes, enough to count as a rename, but the exact score is left open.
  EXPECT_TRUE(renamed->status.starts_with("R") && renamed->status.size() == 4) << renamed->status;
  EXPECT_EQ(renamed->old_path, "a.txt");
  EXPECT_EQ(renamed->additions, 1u);
  EXPECT_EQ(renamed->deletions, 1u);
  const auto* binary = file(second, "bin.dat");
  EXPECT_TRUE(binary->binary);
  EXPECT_FALSE(binary->additions);
  const auto* mode = file(second, "exe.sh");
  EXPECT_EQ(mode->status, "M");
  EXPECT_TRUE(mode->mode_changed);
  EXPECT_EQ(mode->new_mode, "100755");
  EXPECT_TRUE(file(second, "sub")->submodule);
  EXPECT_EQ(file(second, "q.sql")->deletions, 1u);

  // main is the merge and its first parent is the second commit, so main~1 also checks that a
  // revision expression ends up as a full id.
  const Json json = *query_commit_details_in_repository(repo.path(), "main~1", std::nullopt, 7);
  EXPECT_TRUE(json.dump().starts_with(R"({"contractVersion":1,"generation":7,"commit":{"id":")"));
  const auto& commit = json["commit"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : commit.items()) keys.push_back(key);
  // The list is in output order, not alphabetical, so this fails if the JSON type starts sorting
  // its keys as well as when a key is added, dropped or moved.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "shortId", "parents", "comparedParent", "authorName", "authorEmail",
                      "authoredAt", "committerName", "committerEmail", "committedAt", "subject",
                      "body", "notes", "signature", "files", "additions", "deletions"}));
  EXPECT_EQ(commit["id"], history.second);
  // The command's output ends in a line feed; taking seven characters drops it.
  EXPECT_EQ(commit["shortId"], repo.git({"rev-parse", "--short", history.second}).substr(0, 7));
  EXPECT_EQ(commit["authorName"], "Quorvanta Test");
  EXPECT_EQ(commit["authoredAt"], 1704110400);
  EXPECT_EQ(commit["body"], "Body line");  // trailing blank lines and spaces removed
  EXPECT_EQ(commit["notes"], nullptr);
  EXPECT_EQ(commit["signature"].dump(), R"({"status":"N","signer":null,"key":null})");
}

TEST_F(Details, MergeComparesWithTheRequestedParentOrTheFirst) {
  const auto first = details(history.merge);
  EXPECT_EQ(first.parents, (std::vector{history.second, history.side}));
  EXPECT_EQ(first.compared_parent, history.second);
  // Against the first parent a merge shows only what the other branch brought in, here the one
  // file added on side.
  ASSERT_EQ(first.files.size(), 1u);
  EXPECT_EQ(first.files[0].path, "side.txt");

  const auto against_side = details(history.merge, history.side);
  EXPECT_EQ(against_side.compared_parent, history.side);
  EXPECT_GT(against_side.files.size(), 5u);  // everything the second commit changed

  // The first value is a true parent cut to 12 characters, the second an ancestor two steps back.
  // Both are refused: a parent must be given by its full id and be a direct one.
  for (const auto& parent : {history.side.substr(0, 12), history.root}) {
    const auto refused = query_commit_details_in_repository(repo.path(), history.merge, parent, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "selected parent is not a parent of the commit");
  }
}

TEST_F(Details, NamesResolveOnceAndNotesAndTagsFollowTheCommit) {
  repo.git({"notes", "add", "-m", "  a note  ", history.second});
  repo.git({"tag", "-a", "v1", "-m", "tag message", history.second});
  const auto tagged = details("v1");
  // An annotated tag is an object with its own id and message. The answer has to carry the id and
  // subject of the commit it points at, while the note is found through that commit.
  EXPECT_EQ(tagged.id, history.second);
  EXPECT_EQ(tagged.subject, "Second commit");
  EXPECT_EQ(tagged.notes, "a note");
  EXPECT_EQ(tagged.files.size(), details(history.second).files.size());
}

TEST_F(Details, RefusesNamesThatGitWouldReadAsOptions) {
  const auto target = repo.root() / "written";
  // The first two names begin with a dash; the other two begin harmlessly but hold a line feed and
  // a DEL character, so both halves of the rule are exercised.
  for (const std::string& name : std::vector<std::string>{"--output=" + target.string(), "-p",
                                                          "HEAD\n--output=x", "HEAD\x7f"}) {
    const auto refused = query_commit_details_in_repository(repo.path(), name, std::nullopt, 1);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().message(),
              "revision names must not begin with \"-\" or contain control characters");
    const auto compare = query_compare_diff_details_in_repository(repo.path(), "HEAD", name, 1);
    ASSERT_FALSE(compare) << name;
    EXPECT_EQ(compare.error().message(), refused.error().message());
  }
  // Had the first name reached a diff command as an option, Git would have created this file. Its
  // absence shows the refusal came before any such run.
  EXPECT_FALSE(std::filesystem::exists(target));
  // An unknown but well-formed name passes the check on names and fails in Git itself, which
  // callers can tell apart by the error kind.
  EXPECT_EQ(query_commit_details_in_repository(repo.path(), "nope", std::nullopt, 1).error().kind(),
            RepositoryError::Kind::GitFailed);
}

TEST_F(Details, CompareShowsTwoCommitsAsOne) {
  const auto payload =
      query_compare_diff_details_in_repository(repo.path(), history.side, "main~1", 3);
  ASSERT_TRUE(payload) << payload.error().message();
  const auto& compare = payload->commit;
  const std::string base7 = history.side.substr(0, 7);
  const std::string target7 = history.second.substr(0, 7);
  EXPECT_EQ(compare.id, history.second);
  EXPECT_EQ(compare.short_id, target7);
  // The base stands in as the only parent, although side is no ancestor of the second commit.
  EXPECT_EQ(compare.parents, std::vector{history.side});
  EXPECT_EQ(compare.compared_parent, history.side);
  EXPECT_EQ(compare.subject, "Compare diff: " + base7 + ".." + target7);
  EXPECT_EQ(compare.body, "Squash-style diff from " + base7 + " to " + target7 + ".");
  EXPECT_FALSE(compare.notes);
  // An empty status means no signature was looked up. That differs from the N which an ordinary
  // read gives for an unsigned commit.
  EXPECT_EQ(Json(compare.signature).dump(), R"({"status":"","signer":null,"key":null})");
  EXPECT_EQ(compare.author_name, "Quorvanta Test");
  // The second commit's seven changes, and side.txt removed.
  EXPECT_EQ(compare.files.size(), 8u);
  // b.txt, q.sql, the backslash file, crlf.txt and side.txt lose a line each.
  EXPECT_EQ(compare.deletions, 5u);

  // The unknown name is tried once as base and once as target, since either may be the one that
  // fails to resolve.
  for (const auto& [base, target] :
       {std::pair<std::string, std::string>{"nope", "HEAD"}, {"HEAD", "nope"}}) {
    const auto missing = query_compare_diff_details_in_repository(repo.path(), base, target, 3);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Git failed: could not resolve commit");
  }
}

TEST_F(Details, RetriesWithoutSignatureFieldsWhenGitRejectsTheGpgFormat) {
  // A Git that fails the way it does for an unusable gpg.format, but only when
  // asked for signature fields.
  const auto stand_in = repo.root() / "git-with-bad-gpg-format";
  // In a shell pattern the question mark matches any one character, so it also matches the literal
  // one in the signature placeholder. Every other call is handed on to the real Git.
  testing::write_script(
      stand_in,
      "case \"$*\" in *%G?*)\n"
      "  echo \"fatal: bad config variable 'gpg.format' in file '.git/config' at line 9\" >&2\n"
      "  exit 128;;\nesac\nexec git \"$@\"\n");
  CommitDetails loaded;
  {
    testing::ScopedEnvironment environment;
    environment.set("QUORVANTA_GIT", stand_in.string());
    loaded = details(history.second);
  }
  EXPECT_EQ(loaded.id, history.second);
  EXPECT_EQ(loaded.subject, "Second commit");
  // An ordinary read of this same commit reports N, so the empty status proves that the answer
  // came from the second attempt.
  EXPECT_EQ(Json(loaded.signature).dump(), R"({"status":"","signer":null,"key":null})");
}

TEST(MetadataRecord, SplitsFourteenFieldsAndKeepsNulInTheBody) {
  using namespace std::string_literals;
  // Each piece is its own literal because a digit right after \0 would be read as part of an octal
  // escape. The s suffix keeps the embedded NULs, where a plain C string would end at the first.
  const auto fields = split_metadata(
      "0\0"
      "1\0"
      "2\0"
      "3\0"
      "4\0"
      "5\0"
      "6\0"
      "7\0"
      "8\0"
      "9\0"
      "10\0"
      "11\0"
      "12\0body\0more"s);
  ASSERT_TRUE(fields);
  EXPECT_EQ((*fields)[12], "12");
  // Only the first 13 NULs separate fields. The fourteenth field takes the rest, so a NUL within
  // the body is kept; the short record below has three separators and is refused.
  EXPECT_EQ((*fields)[13], "body\0more"s);
  EXPECT_EQ(split_metadata("0\0"
                           "1\0"
                           "2\0"s)
                .error()
                .message(),
            "Git failed: unexpected commit metadata output");
}

TEST(ParentSelection, MatchesFullIdsExactly) {
  const std::vector<std::string> parents{"aaa", "bbb"};
  EXPECT_EQ(select_parent(parents, std::nullopt).value(), "aaa");
  EXPECT_EQ(select_parent(parents, "bbb").value(), "bbb");
  // With no parents and none asked for, the call succeeds and holds an empty choice, as for a root
  // commit. Asking for a parent that a root lacks is an error instead.
  EXPECT_EQ(select_parent({}, std::nullopt).value(), std::nullopt);
  EXPECT_FALSE(select_parent(parents, "bb"));
  EXPECT_FALSE(select_parent({}, "aaa"));
}

}  // namespace
}  // namespace quorvanta::commit_details
