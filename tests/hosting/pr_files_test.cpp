// A pull request's changed files through the command the window calls, with
// a stand-in `gh` answering the REST reads from files the test writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/github_answers.hpp"
#include "hosting/hosting_harness.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::hosting {
namespace {

using testing::github::changed_file;
using testing::github::kPullRequestHead;
using tool_compatibility::CapabilityStatus;

// Forty hex digits, the length of a SHA-1 commit id. AnyDoubtFailsTheWholeList puts "short" in its
// place and expects the identity to be refused.
const std::string kBase(40, 'b');
const std::string kPull = "repos/o/r/pulls/7";
// Expected when GitHub sends null for the patch. An empty string counts as a patch and gives a
// null reason instead.
const std::string kNoTextPatch =
    "GitHub did not provide a text patch. This file may be binary, empty, or too large; open "
    "GitHub to review it.";
// One text for two limits: a single patch over 524,288 bytes, and a patch that no longer fits in
// what the list as a whole may show.
const std::string kOverLimit =
    "This patch exceeds the in-app preview limit. Open GitHub to review it.";
// Recorded for a failed read whether the status is Unsupported or Unverified, so a test must check
// the status to tell the two apart.
const std::string kFilesUnverified =
    "Pull request files could not be verified; check access, network, comparison changes, or "
    "response compatibility.";

// Base and head default to the agreeing values, so a case that passes another one differs from the
// other read in just that respect.
Json pull_request(std::uint64_t changed_files, const std::string& base = kBase,
                  const std::string& head = kPullRequestHead) {
  return testing::github::files_pull_request(changed_files, base, head);
}

// A patch of exactly `bytes` bytes: a hunk header and one added line.
std::string patch_of_size(std::size_t bytes) {
  // The header takes 15 bytes, so patch_of_size(524'288) holds 524,273 times 'x'. `bytes` must be
  // at least 15, or the unsigned subtraction wraps. No newline ends the patch, which makes it two
  // lines.
  const std::string header = "@@ -0,0 +1 @@\n+";
  return header + std::string(bytes - header.size(), 'x');
}

// Pages count from 1. The tests compare whole endpoint strings, so the page size of 100 is part of
// what they check.
std::string page_endpoint(int page) {
  return kPull + "/files?per_page=100&page=" + std::to_string(page);
}

class PullRequestFiles : public ::testing::Test {
 protected:
  // Both reads of the pull request answer `pull`.
  void serve_pull(const Json& pull) { serve_pulls(pull, pull); }
  void serve_pulls(const Json& first, const Json& second) {
    testing::write_file(dir() / "pull.1", first.dump());
    testing::write_file(dir() / "pull.2", second.dump());
    // Both reads send the same arguments, so the script tells them apart by a counter kept on
    // disk. With no `reads` file it starts at 0, adds 1 and prints pull.1; the next run prints
    // pull.2. A third run would look for pull.3, which is not written.
    harness_.gh.script({"api", kPull},
                       "r=$(( $(cat \"$D/reads\" 2>/dev/null || echo 0) + 1 )); echo $r > "
                       "\"$D/reads\"; cat \"$D/pull.$r\"");
  }
  void serve_page(int page, const Json& elements) {
    harness_.gh.answer({"api", page_endpoint(page)}, elements.dump());
  }
  // Repository and number must agree with kPull, or the request would not match the scripted
  // endpoint.
  commands::Answer ask(const std::string& head_sha = kPullRequestHead) {
    return harness_.call("query_hosting_pr_files",
                         {{"repository", "o/r"}, {"number", 7}, {"headSha", head_sha}});
  }
  // Covers the harness's whole life, not just the last ask(), and keeps the order of the calls.
  // Element 0 of a call is "api", so the endpoint is element 1.
  std::vector<std::string> endpoints() const {
    std::vector<std::string> sent;
    for (const auto& call : harness_.gh.calls()) sent.push_back(call.at(1));
    return sent;
  }
  std::filesystem::path dir() const { return harness_.gh.directory(); }

  testing::HostingHarness harness_;
};

TEST_F(PullRequestFiles, AnswersEveryFileBetweenTwoAgreeingReads) {
  serve_pull(pull_request(4));
  // One deletion and one addition agree with the counts of 1 and 1, so this patch is complete. It
  // ends without a newline, which is why its last line is expected with the ending "none".
  Json renamed = changed_file("new.txt", "@@ -1 +1 @@\n-a\n+b", 1, 1, "renamed");
  renamed["previous_filename"] = "old.txt";
  Json modified = changed_file("kept.txt", "@@ -1,2 +1,2 @@\n ctx\n-a\n+b\n+c", 1, 1);
  // A previous name is carried into oldPath even though this file was not passed as renamed.
  modified["previous_filename"] = "was.txt";
  serve_page(1, Json::array({renamed, modified,
                             changed_file("image.png", Json(nullptr), 0, 0, "added"),
                             changed_file("empty.txt", "", 1, 0, "added")}));

  // The head is answered as the command received it.
  const std::string upper_head = "0123456789ABCDEF0123456789ABCDEF01234567";
  // The same head in upper case is accepted here. The worktree command is stricter: it answers
  // that the pull request changed.
  const auto answer = ask(upper_head);
  ASSERT_TRUE(answer) << answer.error();
  // The second read of the pull request has to come after the page, since only then can it show a
  // change that happened while paging. Four files counted and four served also means that no page
  // 2 is asked for.
  EXPECT_EQ(endpoints(), (std::vector<std::string>{kPull, page_endpoint(1), kPull}));
  EXPECT_EQ((*answer)["headSha"], upper_head);
  EXPECT_EQ((*answer)["baseSha"], kBase);
  EXPECT_EQ((*answer)["totalCount"], 4);
  EXPECT_EQ((*answer)["complete"], true);
  const auto& files = (*answer)["files"];
  ASSERT_EQ(files.size(), 4U);
  // The line numbers are Json so that they can be null: a hunk header has neither, a deletion has
  // no new line and an addition no old one. The content keeps its leading mark.
  const auto line = [](const char* kind, const char* content, Json old_line, Json new_line,
                       const char* ending) {
    return Json{{"kind", kind},
                {"content", content},
                {"oldLine", std::move(old_line)},
                {"newLine", std::move(new_line)},
                {"lineEnding", ending}};
  };
  const Json expected_rename = {
      {"path", "new.txt"},
      {"oldPath", "old.txt"},
      {"status", "renamed"},
      {"additions", 1},
      {"deletions", 1},
      {"patch",
       {line("hunk", "@@ -1 +1 @@", nullptr, nullptr, "lf"), line("deletion", "-a", 1, nullptr, "lf"),
        line("addition", "+b", nullptr, 1, "none")}},
      {"patchAvailable", true},
      {"patchComplete", true},
      {"unavailableReason", nullptr}};
  // Comparing the dumped text is stricter than comparing values, because an integer and an equal
  // floating-point number print differently.
  EXPECT_EQ(files[0].dump(), expected_rename.dump());

  // One more addition than GitHub counted: shown, not complete.
  EXPECT_EQ(files[1]["oldPath"], "was.txt");
  // The hunk header and four body lines. Two of these are additions, against the one that GitHub
  // counted.
  EXPECT_EQ(files[1]["patch"].size(), 5U);
  EXPECT_EQ(files[1]["patchAvailable"], true);
  EXPECT_EQ(files[1]["patchComplete"], false);

  EXPECT_EQ(files[2]["patch"], Json::array());
  EXPECT_EQ(files[2]["patchAvailable"], false);
  EXPECT_EQ(files[2]["patchComplete"], false);
  EXPECT_EQ(files[2]["unavailableReason"], kNoTextPatch);

  // An empty patch is shown, complete only when GitHub counted no lines.
  EXPECT_EQ(files[3]["patch"], Json::array());
  EXPECT_EQ(files[3]["patchAvailable"], true);
  // GitHub counted one addition and the patch holds none. The file "empty-after" in the limits
  // test is the counterpart with counts of 0, and is complete.
  EXPECT_EQ(files[3]["patchComplete"], false);
  // Files without a complete patch do not lower the verdict; the response itself had the expected
  // form.
  EXPECT_EQ(testing::verdict(harness_.observation("gh_pr_files")),
            std::pair(CapabilityStatus::Supported,
                      std::string("Pull request identity, file pagination, statuses, patches, and "
                                  "revision consistency passed validation.")));
}

TEST_F(PullRequestFiles, PagesEndOnTheCountAShortOrEmptyPage) {
  serve_pull(pull_request(0));
  auto none = ask();
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ((*none)["files"], Json::array());
  EXPECT_EQ((*none)["complete"], true);
  // With a count of 0 no page is requested, yet the pull request is still read twice.
  EXPECT_EQ(endpoints(), (std::vector<std::string>{kPull, kPull}));

  // 150 counted, 100 served: the empty second page ends the list, incomplete.
  testing::write_file(dir() / "pull.1", pull_request(150).dump());
  testing::write_file(dir() / "pull.2", pull_request(150).dump());
  Json hundred = Json::array();
  for (int i = 0; i < 100; ++i) {
    // The names must differ, because a repeated path fails the whole list.
    hundred.push_back(changed_file("f" + std::to_string(i), Json(nullptr)));
  }
  serve_page(1, hundred);
  serve_page(2, Json::array());
  // The first ask() left the counter at 2. Without this removal the next read would look for
  // pull.3.
  std::filesystem::remove(dir() / "reads");
  const auto partial = ask();
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ((*partial)["files"].size(), 100U);
  EXPECT_EQ((*partial)["totalCount"], 150);
  EXPECT_EQ((*partial)["complete"], false);
  const auto sent = endpoints();
  // The first two entries belong to the earlier ask(). Page 1 is full but leaves 50 of 150 files
  // open, so page 2 is requested; it is empty, and no page 3 follows.
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 2, sent.end()),
            (std::vector<std::string>{kPull, page_endpoint(1), page_endpoint(2), kPull}));
}

TEST_F(PullRequestFiles, PatchesAreShownWithinTheirLimits) {
  serve_pull(pull_request(9));
  // The header line has 20 bytes and each addition 3, so this patch has 30,020 bytes. That is far
  // below the byte limit for one patch, but its 10,001 lines are one too many.
  std::string ten_thousand_and_one = "@@ -0,0 +1,10000 @@\n";
  for (int i = 0; i < 10'000; ++i) ten_thousand_and_one += "+a\n";
  // The order matters, because earlier patches use up the shared total. Leaving out "over", the
  // sizes up to fill-3 are three times 524,288, then 30,020 and 494,268, which add up to exactly
  // 2,097,152.
  const Json elements = Json::array({
      changed_file("exact", patch_of_size(524'288), 1, 0),
      changed_file("over", patch_of_size(524'289), 1, 0),
      changed_file("lines", ten_thousand_and_one, 10'000, 0),
      changed_file("fill-1", patch_of_size(524'288), 1, 0),
      changed_file("fill-2", patch_of_size(524'288), 1, 0),
      // 2,097,152 bytes would be spent by now were the last filler shown in full.
      changed_file("fill-3", patch_of_size(524'288 - ten_thousand_and_one.size()), 1, 0),
      changed_file("small-after", "@@ -1 +1 @@\n-a\n+b\n", 1, 1),
      changed_file("empty-after", "", 0, 0),
      changed_file("binary", Json(nullptr)),
  });
  serve_page(1, elements);
  const auto answer = ask();
  ASSERT_TRUE(answer) << answer.error();
  const auto& files = (*answer)["files"];
  ASSERT_EQ(files.size(), 9U);
  // Gives availability, completeness, the number of lines shown and the reason, in that order.
  const auto shown = [&](std::size_t index) {
    return std::tuple(files[index]["patchAvailable"].get<bool>(),
                      files[index]["patchComplete"].get<bool>(), files[index]["patch"].size(),
                      files[index]["unavailableReason"]);
  };
  EXPECT_EQ(shown(0), std::tuple(true, true, 2U, Json(nullptr)));
  // One byte above the limit withholds the patch entirely; it is not cut to size.
  EXPECT_EQ(shown(1), std::tuple(false, false, 0U, Json(kOverLimit)));
  // Too many lines, by contrast, cut the patch: the header and 9,999 additions stay and the last
  // addition is dropped, so it is available but not complete.
  EXPECT_EQ(shown(2), std::tuple(true, false, 10'000U, Json(nullptr)));
  // Index 0 is the hunk header, so in this patch the index of an addition equals its new line
  // number.
  EXPECT_EQ(files[2]["patch"][9'999]["newLine"], 9'999);
  EXPECT_EQ(shown(3), std::tuple(true, true, 2U, Json(nullptr)));
  // Shows that the withheld "over" was not charged: with its 524,289 bytes the total would already
  // be exceeded here.
  EXPECT_EQ(shown(4), std::tuple(true, true, 2U, Json(nullptr)));
  EXPECT_EQ(shown(5), std::tuple(true, true, 2U, Json(nullptr)));
  // These 18 bytes are well within the limit for one patch, but the shared total is spent.
  EXPECT_EQ(shown(6), std::tuple(false, false, 0U, Json(kOverLimit)));
  // An empty patch needs no bytes, so it is still available after the total has run out.
  EXPECT_EQ(shown(7), std::tuple(true, true, 0U, Json(nullptr)));
  EXPECT_EQ(shown(8), std::tuple(false, false, 0U, Json(kNoTextPatch)));
}

TEST_F(PullRequestFiles, AnyDoubtFailsTheWholeList) {
  // Used when the base or the file count differs between the two reads. A different head has its
  // own text.
  const std::string changed =
      "The pull request comparison changed while loading. Refresh its details and try again.";
  Json renamed = changed_file("new.txt", Json(nullptr), 0, 0, "renamed");
  Json renamed_empty = renamed;
  renamed_empty["previous_filename"] = "";
  Json bad_previous = changed_file("a", Json(nullptr));
  bad_previous["previous_filename"] = 3;
  // The two reads of the pull request, the answer for page 1 and the error expected from them.
  struct Case {
    Json first;
    Json second;
    Json page;
    std::string message;
  };
  // The counts are chosen so that one fault shows at a time. The duplicate case counts 2 files, so
  // its two elements agree with the count and the repeated path is what fails; two different paths
  // against a count of 1 give the file count error.
  const Case cases[] = {
      {pull_request(1), pull_request(1), Json::array({renamed}),
       "GitHub response was missing the renamed file's previous path."},
      {pull_request(1), pull_request(1), Json::array({renamed_empty}),
       "GitHub response was missing the renamed file's previous path."},
      {pull_request(1), pull_request(1), Json::array({bad_previous}),
       "GitHub returned an unexpected previous file path."},
      {pull_request(2), pull_request(2), Json::array({changed_file("a", Json(nullptr)), changed_file("a", Json(nullptr))}),
       "GitHub returned an unexpected duplicate file."},
      {pull_request(1), pull_request(1), Json::array({changed_file("", Json(nullptr))}),
       "GitHub returned an unexpected empty file path."},
      {pull_request(1), pull_request(1), Json::array({changed_file("a", Json(nullptr), 1, 1, "moved")}),
       "GitHub returned an unexpected file status."},
      {pull_request(1), pull_request(1), Json::array({changed_file("a", Json::array())}),
       "GitHub returned an unexpected file patch."},
      {pull_request(1), pull_request(1), Json::object(),
       "GitHub returned an unexpected changed-file list."},
      {pull_request(1), pull_request(1), Json::array({changed_file("a", Json(nullptr)), changed_file("b", Json(nullptr))}),
       "GitHub returned an unexpected file count."},
      {pull_request(1), pull_request(1, std::string(40, 'd')), Json::array({changed_file("a", Json(nullptr))}),
       changed},
      {pull_request(1), pull_request(2), Json::array({changed_file("a", Json(nullptr))}), changed},
      {pull_request(1), pull_request(1, kBase, std::string(40, 'f')),
       Json::array({changed_file("a", Json(nullptr))}),
       "The pull request changed while loading its files. Refresh its details and try again."},
      {pull_request(1, "short"), pull_request(1), Json::array(),
       "GitHub returned an unexpected pull request commit."},
  };
  for (const auto& c : cases) {
    // A new harness for each case starts the read counter afresh and keeps the observation of one
    // case out of the next.
    testing::HostingHarness harness;
    testing::write_file(harness.gh.directory() / "pull.1", c.first.dump());
    testing::write_file(harness.gh.directory() / "pull.2", c.second.dump());
    harness.gh.script({"api", kPull},
                      "r=$(( $(cat \"$D/reads\" 2>/dev/null || echo 0) + 1 )); echo $r > "
                      "\"$D/reads\"; cat \"$D/pull.$r\"");
    harness.gh.answer({"api", page_endpoint(1)}, c.page.dump());
    EXPECT_EQ(harness.call("query_hosting_pr_files",
                           {{"repository", "o/r"}, {"number", 7}, {"headSha", kPullRequestHead}}),
              std::unexpected(c.message))
        << c.page.dump();
    // The status is derived from the wording: texts with "unexpected" or "missing" are about the
    // response's form and mean Unsupported. The two "changed while loading" texts contain neither
    // word and mean Unverified.
    const bool unsupported = c.message.find("unexpected") != std::string::npos ||
                             c.message.find("missing") != std::string::npos;
    EXPECT_EQ(testing::verdict(harness.observation("gh_pr_files")),
              std::pair(unsupported ? CapabilityStatus::Unsupported : CapabilityStatus::Unverified,
                        kFilesUnverified))
        << c.message;
  }
}

}  // namespace
}  // namespace quorvanta::hosting
