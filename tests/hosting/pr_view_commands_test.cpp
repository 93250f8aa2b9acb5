// The checks of the single-pull-request and merged-pull-request commands, in
// their order, each before any child process starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/hosting_harness.hpp"

namespace quorvanta::hosting {
namespace {

// A valid head, so that a case fails because of the argument it changes and not because of this
// one.
const std::string kRequestedHead(40, 'a');
const std::string kSlugText = "Unsupported GitHub repository mapping.";
const std::string kNumberText = "Unsupported pull request number.";
// The details and worktree commands share this text, while the files command answers the same
// fault with kFilesHeadText.
const std::string kDetailsHeadText = "GitHub returned an unexpected commit identity.";
const std::string kFilesHeadText = "GitHub returned an unexpected pull request commit.";
const std::string kWindowText = "Invalid merged-PR update window or cursor.";

// The changes are merged last, so they replace a default of the same name. The worktree's
// directories do not exist: its arguments pass the checks, and then the job fails.
Json pull_request_arguments(std::string_view command, Json changes) {
  Json arguments = {{"repository", "o/r"}, {"number", 7}, {"headSha", kRequestedHead}};
  if (command == "create_hosting_pr_worktree") {
    arguments.update(Json{{"path", "/nonexistent/clone"},
                          {"parent", "/nonexistent"},
                          {"directoryName", "pr-7"}});
  }
  arguments.update(changes);
  return arguments;
}

TEST(PullRequestViewCommands, ChecksComeInOrderWithTheirTexts) {
  // One harness serves the whole test, so the empty call list checked after the loop speaks for
  // the refused cases together.
  testing::HostingHarness harness;
  // No state is registered and `gh` answers nothing: whatever passes the
  // checks fails in its job with a text none of the checks uses.
  struct Case {
    Json changes;
    std::string details;  // the details' and the worktree's text
    std::string files;
  };
  const auto same = [](const std::string& text) { return Case{{}, text, text}; };
  std::vector<Case> cases;
  // The texts come in with empty changes, from same() or from a braced list, and the changes are
  // filled in here.
  const auto add = [&](Json changes, Case texts) {
    texts.changes = std::move(changes);
    cases.push_back(std::move(texts));
  };
  add({{"number", 0}}, same(kNumberText));
  // One more than the largest signed 32-bit integer. The bridge still lets it through to the
  // command's own check, unlike the -1 below.
  add({{"number", 2'147'483'648LL}}, same(kNumberText));
  // Lengths 39, 41 and 63 are refused, while 40 and 64 pass further down. The case with "g" has
  // the right length but a character that is not a hex digit.
  add({{"headSha", std::string(39, 'a')}}, {{}, kDetailsHeadText, kFilesHeadText});
  add({{"headSha", std::string(41, 'a')}}, {{}, kDetailsHeadText, kFilesHeadText});
  add({{"headSha", std::string(39, 'a') + "g"}}, {{}, kDetailsHeadText, kFilesHeadText});
  add({{"headSha", std::string(63, 'a')}}, {{}, kDetailsHeadText, kFilesHeadText});
  // Both arguments are wrong; the expected text shows that the repository is checked before the
  // number.
  add({{"repository", "o/r/x"}, {"number", 0}}, same(kSlugText));
  add({{"repository", "o/.."}}, same(kSlugText));
  add({{"number", -1}}, {});  // refused by the bridge, named below
  for (const auto& c : cases) {
    for (const std::string command :
         {"query_hosting_pr_details", "query_hosting_pr_files", "create_hosting_pr_worktree"}) {
      const auto answer = harness.call(command, pull_request_arguments(command, c.changes));
      ASSERT_FALSE(answer) << command << c.changes.dump();
      // An empty text marks the case that the bridge refuses. Just the start of its message is
      // compared, up to the command's name.
      if (c.details.empty()) {
        EXPECT_TRUE(answer.error().starts_with("invalid args `number` for command `" + command))
            << answer.error();
      } else {
        EXPECT_EQ(answer.error(), command == "query_hosting_pr_files" ? c.files : c.details)
            << command << c.changes.dump();
      }
    }
  }
  EXPECT_TRUE(harness.gh.calls().empty());
  // A call refused by the checks leaves no observation, since it says nothing about what `gh` can
  // do.
  EXPECT_FALSE(harness.observation("gh_pr_details"));
  EXPECT_FALSE(harness.observation("gh_pr_files"));

  // The ends of the ranges and an upper-case head pass on to the jobs.
  for (const Json& changes : {Json{{"number", 1}}, Json{{"number", 2'147'483'647}},
                              Json{{"headSha", std::string(40, 'A')}},
                              Json{{"headSha", std::string(64, 'f')}}}) {
    EXPECT_EQ(harness.call("create_hosting_pr_worktree",
                           pull_request_arguments("create_hosting_pr_worktree", changes)),
              std::unexpected(std::string("Could not create the pull request worktree.")));
    for (const std::string command : {"query_hosting_pr_details", "query_hosting_pr_files"}) {
      const auto answer = harness.call(command, pull_request_arguments(command, changes));
      ASSERT_FALSE(answer);
      // The job's own error text is left open; it just must not be one of the texts from the
      // checks.
      EXPECT_NE(answer.error(), kNumberText);
      EXPECT_NE(answer.error(), kDetailsHeadText);
      EXPECT_NE(answer.error(), kFilesHeadText);
    }
  }
  // Four argument sets times the details and files commands, one `gh` call for each. The worktree
  // command fails before it would start `gh`.
  EXPECT_EQ(harness.gh.calls().size(), 8U);
}

TEST(PullRequestViewCommands, MergedPullRequestsTakeAWindowOrNothing) {
  testing::HostingHarness harness;
  const std::string since = "2024-03-01T00:00:00Z";
  const std::string until = "2024-03-02T00:00:00Z";
  // A null leaves the key out instead of sending null, so the cases below test absent arguments.
  // An empty string is still sent.
  const auto window = [&](Json since_value, Json until_value, Json cursor = nullptr) {
    Json arguments = {{"repository", "o/r"}};
    if (!since_value.is_null()) arguments["since"] = since_value;
    if (!until_value.is_null()) arguments["until"] = until_value;
    if (!cursor.is_null()) arguments["cursor"] = cursor;
    return arguments;
  };
  // The first three lack a whole window. Then come an empty cursor, one that is a byte over the
  // 4,096 accepted below, and an end one second before the start. The rest break the time format:
  // second 60, month 13, hour 24, day 0, lower-case or missing letters, a space, a fraction, and
  // an offset in place of Z.
  const Json refused[] = {
      window(nullptr, nullptr, "c"),
      window(nullptr, until),
      window(since, nullptr),
      window(since, until, ""),
      window(since, until, std::string(4097, 'c')),
      window(since, "2024-02-29T23:59:59Z"),
      window("2024-03-01T00:00:60Z", until),
      window("2024-13-01T00:00:00Z", until),
      window("2024-03-01T24:00:00Z", until),
      window("2024-03-00T00:00:00Z", until),
      window("2024-03-01t00:00:00Z", until),
      window("2024-03-01T00:00:00z", until),
      window("2024-03-01 00:00:00Z", until),
      window("2024-03-01T00:00:00.5Z", until),
      window("2024-03-01T00:00:00+01:00", until),
      window(since, "2024-03-02T00:00:00"),
  };
  for (const auto& arguments : refused) {
    EXPECT_EQ(harness.call("query_merged_pull_requests", arguments), std::unexpected(kWindowText))
        << arguments.dump();
  }
  // The cursor has no window and is empty as well, yet the repository text is answered, so the
  // repository is checked first.
  EXPECT_EQ(harness.call("query_merged_pull_requests", {{"repository", "o"}, {"cursor", ""}}),
            std::unexpected(kSlugText));
  EXPECT_TRUE(harness.gh.calls().empty());

  // Accepted windows reach `gh`, which fails here; the capability id follows `since`.
  const Json accepted[] = {
      window(nullptr, nullptr),
      window(since, since),
      window("2024-02-31T12:00:00Z", until),
      window("0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z", std::string(4096, 'c')),
  };
  // A window may start and end at the same moment. 31 February passes although day 0 is refused
  // above, so the day is not held against the length of its month.
  for (const auto& arguments : accepted) {
    const auto answer = harness.call("query_merged_pull_requests", arguments);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error(), kWindowText) << arguments.dump();
  }
  EXPECT_EQ(harness.gh.calls().size(), std::size(accepted));
  // Both ids are present because the accepted list has one call without `since` and three with it.
  EXPECT_TRUE(harness.observation("gh_merged_pr_markers_graphql"));
  EXPECT_TRUE(harness.observation("gh_merged_pr_updates_graphql"));
}

}  // namespace
}  // namespace quorvanta::hosting
