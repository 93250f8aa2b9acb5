/*
 * Checks which JSON forms name a repository state, and that writing a record fails as a whole when
 * a path inside it is not UTF-8.
 */
#include "repository/records.hpp"

#include <gtest/gtest.h>

namespace quorvanta::repository {
namespace {

TEST(RepositoryStateArgument, TakesTheSevenNamesExactly) {
  EXPECT_EQ(RepositoryState::from_json("cherryPick").value(), RepositoryState::CherryPick);
  EXPECT_EQ(RepositoryState::from_json(Json{{"bisect", nullptr}}).value(), RepositoryState::Bisect);
  // A name must match in spelling and case, and the object form needs exactly one key with a null
  // value, so content under the key or a second key is refused.
  for (const Json& refused : {Json("cherry-pick"), Json("CherryPick"), Json(3), Json{{"merge", 1}},
                              Json{{"merge", nullptr}, {"clean", nullptr}}}) {
    EXPECT_FALSE(RepositoryState::from_json(refused).has_value()) << refused.dump();
  }
  EXPECT_EQ(RepositoryState::from_json("cherry-pick").error(),
            "unknown variant `cherry-pick`, expected one of `clean`, `conflict`, `merge`, "
            "`rebase`, `cherryPick`, `revert`, `bisect`");
}

TEST(RecordWriting, FailsForAPathThatIsNotUtf8) {
  RepositorySummary summary;
  summary.name = "repo";
  summary.path = "/tmp/repo";
  summary.git_directory = "/tmp/repo/.git";
  summary.git_common_directory = "/tmp/\xff/.git";
  summary.head = UnbornHead{"main"};
  EXPECT_EQ(write_json(summary).error(), "path contains invalid UTF-8 characters");
  // Valid again, so the next failure can only come from the unreadable entry's path.
  summary.git_common_directory = "/tmp/repo/.git";
  EXPECT_EQ(
      write_json(BootstrapPayload{std::nullopt, {summary}, {{"/x/\xfe", "Missing repository"}}})
          .error(),
      "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace quorvanta::repository
