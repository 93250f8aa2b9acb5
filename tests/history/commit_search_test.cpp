/*
 * Checks commit search at three levels: the query over a real repository, the app command that
 * answers it as JSON, and the test of one commit against one text. The history filter first
 * decides which commits are seen, then the search text picks among them, and the matches come back
 * as ids in the order of the history pages. Expected ids come from BranchyHistory, which places
 * its marked words in one commit each.
 */
#include <gtest/gtest.h>

#include "history/branchy_history.hpp"
#include "history/commit_search.hpp"
#include "history/history_page.hpp"
#include "support/test_app.hpp"

namespace quorvanta::history {
namespace {

using testing::BranchyHistory;

// A refused search throws, so tests that expect an error call the query directly. The generation
// passed in must come back unchanged, which is checked on every call.
std::vector<std::string> search(const BranchyHistory& history, const std::string& query,
                                const std::string& text, bool include_body) {
  auto payload = query_commit_search_with_pinned_branches(
      {history.repo.path(), query, text, include_body, 4, {}});
  if (!payload) throw std::runtime_error(payload.error().message());
  EXPECT_EQ(payload->generation, 4u);
  return payload->matches;
}

TEST(CommitSearch, FindsWordsAndIdsAcrossTheShownHistoryInWalkOrder) {
  BranchyHistory history;
  const auto& word = history.search_word_commit;
  // The text is trimmed and compared without regard to case.
  EXPECT_EQ(search(history, "", "  ZephyrQuartz ", false), std::vector<std::string>{word});
  // The word sits in the body only, so it is found only when the body is included.
  EXPECT_EQ(search(history, "", "marmalade", false), std::vector<std::string>{});
  EXPECT_EQ(search(history, "", "marmalade", true),
            std::vector<std::string>{history.body_word_commit});
  // Nine hexadecimal digits are enough to be taken as the start of an id.
  EXPECT_EQ(search(history, "", word.substr(0, 9), false), std::vector<std::string>{word});
  EXPECT_EQ(search(history, "", "   ", false), std::vector<std::string>{});
  // A blank search answers before the filter is read, so a bad filter does not matter.
  EXPECT_EQ(search(history, "sha:abc", " ", false), std::vector<std::string>{});
  const auto refused = query_commit_search_with_pinned_branches(
      {history.repo.path(), "sha:abc", "x", false, 4, {}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "SHA filters need 4 to 40 hexadecimal characters");
  // The commit filter narrows what the search sees.
  EXPECT_EQ(search(history, "msg:topic", "zephyrquartz", false), std::vector<std::string>{});
  // The feature commit cannot be reached from develop, so it is outside the shown history here and
  // found once the filter is empty.
  EXPECT_EQ(search(history, "branch:develop", "feature only", false), std::vector<std::string>{});
  EXPECT_EQ(search(history, "", "feature only", false),
            std::vector<std::string>{history.feature_only_commit});

  // Matches come in the order the history pages show them.
  const auto page = query_commit_history_with_pinned_branches(
      {history.repo.path(), "", std::nullopt, 500, 0, {}}, nullptr);
  ASSERT_TRUE(page.has_value());
  std::vector<std::string> topic_rows;
  for (const auto& commit : page->commits) {
    if (commit.subject.find("topic 3") != std::string::npos) topic_rows.push_back(commit.id);
  }
  ASSERT_EQ(topic_rows.size(), 4u);  // topic 30.1 to 30.3 and their merge
  EXPECT_EQ(search(history, "", "topic 3", false), topic_rows);
}

TEST(CommitSearch, CommandAnswersTheMatchesOfItsArguments) {
  BranchyHistory history;
  quorvanta::testing::TestApp app;
  const auto answer = app.call("query_commit_search", {{"path", history.repo.path().string()},
                                                       {"query", ""},
                                                       {"searchQuery", "marmalade"},
                                                       {"includeBody", true},
                                                       {"generation", 5},
                                                       {"pinnedBranches", Json::array()}});
  ASSERT_TRUE(answer) << answer.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer->items()) keys.push_back(key);
  // The keys are not in alphabetical order, so this also pins the order in which the answer writes
  // them.
  EXPECT_EQ(keys, (std::vector<std::string>{"contractVersion", "generation", "repository", "matches"}));
  EXPECT_EQ((*answer)["generation"], 5);
  EXPECT_EQ((*answer)["matches"], Json::array({history.body_word_commit}));
}

TEST(CommitSearch, IdSearchTextsAndTextSearchTexts) {
  CommitSummary commit;
  commit.id = "abc1234def5678abc1234def5678abc1234def56";
  commit.short_id = "abc1234";
  commit.subject = "Fix the ABC123 parser";
  commit.author_name = "Ada";
  commit.author_email = "ada@example.com";
  // The body mentions `sha:abc9` as a decoy: a search that fell back to text would match it, while
  // the commit's real id starts with abc1.
  commit.body = "Fix the ABC123 parser\n\nsha:abc9 mentioned";
  struct Case {
    std::string text;
    bool include_body;
    bool matches;
  };
  // Bare digits count as an id from seven up, and after `sha:` four are enough. So `abc1235` is
  // compared with the id and fails, while `abc123` is one digit short and is found in the subject,
  // in any case. Text search covers the author's email as well as the subject, and the body only
  // on request.
  for (const auto& [text, include_body, matches] : std::vector<Case>{
           {"abc1234", false, true},     // an id prefix
           {"abc1235", false, false},    // an id prefix that does not match, no text search
           {"abc123", false, true},      // six digits: searched as text (the subject)
           {"sha:abc1", false, true},    // a short id prefix
           {"sha:abc9", true, false},    // an id prefix, so the body is not searched
           {"sha:xyz1", true, false},    // not hexadecimal: text, not in the body either
           {"mentioned", false, false},  // body only
           {"mentioned", true, true},
           {"ada@example", false, true},
           {"fix the abc", false, true},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(commit_matches_search(commit, text, include_body), matches);
  }
}

}  // namespace
}  // namespace quorvanta::history
