/*
 * Runs the query_repository_references command through the test application's dispatcher, once on
 * a real repository with mixed query terms and once with input that must be refused. Each test
 * builds its own repository fixture and application, makes the call, and compares the JSON answer
 * or the exact error text.
 */
#include <gtest/gtest.h>

#include "references/remote_tag_waiting.hpp"
#include "support/git_fixture.hpp"
#include "support/test_app.hpp"

namespace quorvanta::references {
namespace {

using quorvanta::testing::GitFixture;
using quorvanta::testing::TestApp;

TEST(QueryRepositoryReferencesCommand, AnswersTheFilteredListThroughTheDispatcher) {
  GitFixture repo;
  const auto base = repo.commit("base", {{"a.txt", "1\n"}});
  repo.git({"branch", "topic"});
  repo.git({"tag", "v1"});
  TestApp app;

  // The repository holds three references: main, topic and v1. The words topic and tag:v1 each
  // select one of them, while at: has no value, so it becomes a diagnostic instead of a third
  // parsed term.
  const auto answer = app.call("query_repository_references",
                               {{"path", repo.path().string()}, {"query", "topic tag:v1 at:"}});
  // Listing can start a background refresh for this path, which must end before the fixture goes
  // out of scope.
  ASSERT_TRUE(quorvanta::testing::wait_for_remote_tag_refresh(repo.path()));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["contractVersion"], 1);
  EXPECT_EQ((*answer)["query"], "topic tag:v1 at:");
  EXPECT_EQ((*answer)["totalReferences"], 3);
  EXPECT_EQ((*answer)["localBranchNames"], Json::parse(R"(["main", "topic"])"));
  ASSERT_EQ((*answer)["references"].size(), 2u);
  EXPECT_EQ((*answer)["references"][0]["fullName"], "refs/heads/topic");
  EXPECT_EQ((*answer)["references"][1]["target"], base);
  EXPECT_EQ((*answer)["parsedTerms"].size(), 2u);
  EXPECT_EQ((*answer)["diagnostics"][0]["token"], "at:");
}

TEST(QueryRepositoryReferencesCommand, RefusesMissingArgumentsAndPassesOpeningErrorsOn) {
  GitFixture repo;
  TestApp app;
  EXPECT_EQ(app.call("query_repository_references", {{"path", repo.path().string()}}).error(),
            "invalid args `query` for command `query_repository_references`: "
            "command query_repository_references missing required key query");

  // The error must name the path exactly as it was passed in.
  const auto plain = repo.root() / "home";
  EXPECT_EQ(app.call("query_repository_references", {{"path", plain.string()}, {"query", ""}}).error(),
            "path is not a Git repository: " + plain.string());
}

}  // namespace
}  // namespace quorvanta::references
