/*
 * Checks how a stash is shown: its details and file patches should read like those of an ordinary
 * commit, with untracked files added after the tracked ones. Tests make the stash with plain Git,
 * query it through the stash commands, and compare the result with what the commit commands say
 * about the same objects. The stash under test is the one at index 0, and it must exist before a
 * helper asks for its arguments.
 */
#include <gtest/gtest.h>

#include "stash_actions/stash_repository.hpp"

namespace quorvanta::testing {
namespace {

class StashDetails : public ::testing::Test {
 protected:
  void SetUp() override { base_ = repo.commit("base", {{"a.txt", "1\n2\n"}, {"b.txt", "1\n"}}); }

  // The default generation equals the fixed 7 in commit_details(), because the generation is
  // echoed in the answer and the two dumps could not match otherwise.
  Json details(std::uint64_t generation = 7) {
    auto arguments = repo.stash_arguments(0);
    arguments["generation"] = generation;
    return repo.answer("query_stash_details", arguments);
  }

  // Returns the raw answer so that tests can check an error as well as a patch. The generation
  // differs from that of details(), which shows that the number comes back from this request.
  commands::Answer patch(const std::string& file, std::uint64_t generation = 9) {
    auto arguments = repo.stash_arguments(0);
    arguments.update({{"filePath", file}, {"whitespace", "show"}, {"generation", generation}});
    return repo.call("query_stash_file_patch", arguments);
  }

  Json commit_details(const std::string& commit) {
    return repo.answer("query_commit_details", {{"commit", commit}, {"generation", 7}});
  }

  static std::vector<std::string> paths(const Json& record) {
    std::vector<std::string> result;
    for (const auto& file : record["commit"]["files"]) result.push_back(file["path"]);
    return result;
  }

  StashRepository repo;
  std::string base_;
};

TEST_F(StashDetails, AStashWithoutUntrackedFilesReadsLikeItsCommit) {
  write_file(repo.path() / "a.txt", "1\nchanged\n");
  // Pushed without --include-untracked, so the stash has no third parent and its files all come
  // from the comparison with the base commit.
  repo.git({"stash", "push", "-q"});
  const auto stash = repo.id("stash@{0}");

  const auto record = details();
  EXPECT_EQ(record.dump(), commit_details(stash).dump());
  EXPECT_EQ(record["generation"], 7);
  EXPECT_EQ(record["commit"]["comparedParent"], base_);

  auto tracked = patch("a.txt");
  ASSERT_TRUE(tracked) << tracked.error();
  EXPECT_EQ((*tracked)["generation"], 9);
  auto as_commit = repo.answer("query_commit_file_patch", {{"commit", stash},
                                                          {"parent", base_},
                                                          {"filePath", "a.txt"},
                                                          {"whitespace", "show"},
                                                          {"generation", 9}});
  // The removed lines' blame comes from a cache that a slow machine may fill
  // only after the first answer; it is not what this compares.
  for (auto* answer : {&*tracked, &as_commit}) answer->at("patch").erase("lineBlame");
  EXPECT_EQ(tracked->dump(), as_commit.dump());
  // With no untracked part to search, a path outside the tracked changes is refused at once with
  // the stash's own message.
  EXPECT_EQ(patch("new.txt"),
            std::unexpected(std::string("selected file is not present in the stash")));
}

TEST_F(StashDetails, UntrackedFilesFollowTheTrackedOnesAsAdded) {
  write_file(repo.path() / "a.txt", "1\nchanged\n");
  write_file(repo.path() / "new.txt", "n1\nn2\nn3\n");
  // The explicit length is needed because the text starts with a NUL, which would otherwise end it
  // at length zero. The NUL also makes Git treat the file as binary.
  write_file(repo.path() / "image.bin", std::string("\0\1\2", 3));
  repo.git({"stash", "push", "-q", "--include-untracked"});

  const auto record = details();
  EXPECT_EQ(paths(record), (std::vector<std::string>{"a.txt", "image.bin", "new.txt"}));
  // Index 1 is image.bin: a binary file has no line counts, so the value is null and not 0.
  EXPECT_EQ(record["commit"]["files"][1]["additions"], nullptr);
  EXPECT_EQ(record["commit"]["files"][2]["status"], "A");
  // One added line comes from a.txt, where "2" became "changed", and three from new.txt; the
  // binary file adds nothing to the sum.
  EXPECT_EQ(record["commit"]["additions"], 1 + 3);
  EXPECT_EQ(record["commit"]["deletions"], 1);
  EXPECT_EQ(record["commit"]["parents"].size(), 3u);

  const auto untracked = patch("new.txt");
  ASSERT_TRUE(untracked) << untracked.error();
  // The third parent is a root commit, so this query names no parent, unlike the one for a tracked
  // file.
  EXPECT_EQ(untracked->dump(),
            repo.answer("query_commit_file_patch", {{"commit", repo.id("stash@{0}^3")},
                                                    {"filePath", "new.txt"},
                                                    {"whitespace", "show"},
                                                    {"generation", 9}})
                .dump());
  // The untracked-files reader decides about any other path.
  const auto unknown = patch("missing.txt");
  // Only the stash's own refusal is ruled out here; the test leaves open what is answered instead.
  EXPECT_NE(unknown,
            std::unexpected(std::string("selected file is not present in the stash")));
}

}  // namespace
}  // namespace quorvanta::testing
