// The references an opening read are handed to the listing only while their
// files are as they were, only when those files had settled before the read,
// and within the store's bound in bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "repository/inspection.hpp"
#include "repository/kept_references.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::repository {
namespace {

using quorvanta::testing::GitFixture;

struct KeptCase {
  std::string name;
  bool settle_first;
  std::function<void(GitFixture&)> after_opening;
  bool kept;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptReferences : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptReferences, HandsOnTheOpeningsReadOnlyWhileItsFilesHold) {
  quorvanta::testing::ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  GitFixture repo;
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  repo.commit("second", {{"a.txt", "2\n"}});
  repo.git({"branch", "topic", base});
  repo.git({"tag", "v1", base});
  repo.git({"update-ref", "refs/remotes/origin/main", base});
  repo.git({"update-ref", "refs/pull/1/head", base});
  if (GetParam().settle_first) quorvanta::testing::settle(repo.root().path());

  const auto summary = open_repository(repo.path());
  ASSERT_TRUE(summary) << summary.error().message();
  GetParam().after_opening(repo);
  const auto kept = kept_references::reuse(summary->git_common_directory);
  ASSERT_EQ(kept != nullptr, GetParam().kept);
  if (!kept) return;
  std::vector<std::string> names;
  for (const auto& reference : *kept) names.push_back(reference.name);
  EXPECT_EQ(names, (std::vector<std::string>{"refs/heads/main", "refs/heads/topic",
                                             "refs/remotes/origin/main", "refs/tags/v1"}));
  EXPECT_EQ(kept->back().target, base);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptReferences,
    ::testing::Values(
        KeptCase{"SettledAndUnchanged", true, [](GitFixture&) {}, true},
        KeptCase{"JustWritten", false, [](GitFixture&) {}, false},
        KeptCase{"TagAddedAfter", true, [](GitFixture& repo) { repo.git({"tag", "v2"}); }, false},
        KeptCase{"BranchMovedAfter", true,
                 [](GitFixture& repo) { repo.git({"update-ref", "refs/heads/topic", "HEAD"}); }, false},
        KeptCase{"PackedAfter", true, [](GitFixture& repo) { repo.git({"pack-refs", "--all"}); }, false},
        KeptCase{"ReferenceNobodySeesAdded", true,
                 [](GitFixture& repo) { repo.git({"update-ref", "refs/pull/2/head", "HEAD"}); }, true}),
    [](const auto& info) { return info.param.name; });

// Names long enough that a few thousand references take megabytes; at
// least `bytes` as the store counts them.
std::vector<read_only_git::Reference> references_of_bytes(std::size_t bytes) {
  std::vector<read_only_git::Reference> references;
  while (kept_references::footprint(references) < bytes) {
    for (int added = 0; added < 256; ++added) {
      references.push_back({"refs/tags/" + std::string(990, 'x') + std::to_string(references.size()),
                            std::string(40, '0'), std::nullopt});
    }
  }
  return references;
}

TEST(KeptReferencesBound, TheLeastRecentlyUsedGoesWhenTheBytesRunOut) {
  std::vector<quorvanta::testing::TempDirectory> directories(4);
  for (auto& directory : directories) {
    std::filesystem::create_directories(directory.path() / "refs" / "tags");
    quorvanta::testing::settle(directory.path());
  }
  const auto now = std::chrono::system_clock::now();
  const auto third = references_of_bytes(kept_references::kCapacityBytes / 3 + 1);
  ASSERT_LT(kept_references::footprint(third), kept_references::kCapacityBytes / 2);
  ASSERT_GT(3 * kept_references::footprint(third), kept_references::kCapacityBytes);

  kept_references::keep(directories[0].path(), third, now);
  kept_references::keep(directories[1].path(), third, now);
  EXPECT_NE(kept_references::reuse(directories[0].path()), nullptr);  // now the more recent
  kept_references::keep(directories[2].path(), third, now);
  EXPECT_NE(kept_references::reuse(directories[0].path()), nullptr);
  EXPECT_EQ(kept_references::reuse(directories[1].path()), nullptr) << "the least recently used went";
  EXPECT_NE(kept_references::reuse(directories[2].path()), nullptr);

  kept_references::keep(directories[3].path(), references_of_bytes(kept_references::kCapacityBytes), now);
  EXPECT_EQ(kept_references::reuse(directories[3].path()), nullptr) << "more than the whole bound is never kept";
  EXPECT_NE(kept_references::reuse(directories[0].path()), nullptr);
}

}  // namespace
}  // namespace quorvanta::repository
