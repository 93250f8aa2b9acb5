/*
 * Runs the commands that list recent agent sessions and name the latest one, through the test
 * application's dispatcher, against session files in a private home. The listing tests give their
 * files chosen modification times, since order and search age depend on them, and merge each
 * test's arguments over a common set of defaults. The latest-session tests depend on creation
 * times, which the helpers cannot choose, so they read them back from the files and are skipped
 * where the file system reports none.
 */
#include "terminal/agent_session_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "agent_files_fixture.hpp"
#include "support/clock.hpp"
#include "terminal/file_times.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using AgentSessionList = testing::AgentFilesFixture;

constexpr std::uint64_t kDay = 86'400'000;

// Keeps the order of the answer, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> ids_of(const Json& answer) {
  std::vector<std::string> ids;
  for (const auto& summary : answer) ids.push_back(summary["id"].get<std::string>());
  return ids;
}

class AgentSessionListing : public AgentSessionList {
 protected:
  // Each argument replaces the default of the same name, and a null is passed on as null, which
  // lets a test tell a null limit from an absent one. A failed call is reported here and gives a
  // null value, which later size checks see as empty.
  Json list(Json arguments) {
    Json call{{"agent", "claude"}, {"cwd", "/work"}, {"ownedSessionIds", Json::array()},
              {"repoOnly", false}};
    for (auto& [key, value] : arguments.items()) call[key] = value;
    auto answer = app.call("query_recent_agent_sessions", call);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }

  fs::path claude_session(const std::string& id, const std::vector<nlohmann::json>& records,
                          std::uint64_t modified, const std::string& folder = "-work") {
    const auto path = write_records(claude_root() / folder / (id + ".jsonl"), records);
    // Has to follow the write, which would otherwise leave the current time on the file.
    set_modified(path, modified);
    return path;
  }

  // Read once for each test, so the ages of all its files are measured from the same moment.
  std::uint64_t now = support::clock::unix_millis_now();
};

TEST_F(AgentSessionListing, SummariesNewestFirstWithinTheLimit) {
  for (int i = 0; i < 60; ++i) {
    // One second apart and about 30 days old: without a search text, age keeps no session out.
    claude_session("s" + std::to_string(i), {claude_user("ask " + std::to_string(i))},
                   now - kDay * 30 + static_cast<std::uint64_t>(i) * 1000);
  }
  const auto all = list({{"limit", 5000}});
  ASSERT_EQ(all.size(), 60U);
  EXPECT_EQ(all.front()["id"], "s59");
  EXPECT_EQ(all.back()["id"], "s0");
  // A limit of 0 is raised to 1, while an absent or null limit means 50 of the 60 sessions.
  EXPECT_EQ(list({{"limit", 0}}).size(), 1U);
  EXPECT_EQ(list({}).size(), 50U);
  EXPECT_EQ(list({{"limit", nullptr}}).size(), 50U);

  const auto first = all.front();
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  // The keys are compared in the order they are written, so moving a field in the summary fails
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "lastMessage", "origin", "updatedAt",
                                            "owned"}));
  // s59 was set 59 times 1000 ms after the starting time, and updatedAt gives that modification
  // time back in milliseconds.
  EXPECT_EQ(first["updatedAt"], now - kDay * 30 + 59'000);
}

TEST_F(AgentSessionListing, TitlesComeFromTheUsersOwnMessages) {
  nlohmann::json peer = claude_user("from a peer");
  peer["origin"] = {{"kind", "peer"}};
  nlohmann::json compacted = claude_user("summary of the chat");
  compacted["isCompactSummary"] = true;
  // The relative directory in the first record is passed over, and the one inside the second
  // record's message becomes the origin, ahead of "/later" and "/work". The environment context is
  // the first user record but not the title, which comes from the next one.
  const std::vector<nlohmann::json> records{
      {{"type", "summary"}, {"cwd", "relative/dir"}},
      {{"type", "system"}, {"message", {{"cwd", "/from/message"}}}},
      claude_user("<environment_context>x</environment_context>", "/later"),
      claude_user("fix the\nbuild"),
      peer,
      compacted,
      {{"type", "assistant"}, {"message", {{"role", "assistant"}, {"content", "done"}}}},
      claude_user("[Request interrupted by user]"),
      claude_user("now the tests"),
  };
  claude_session("titled", records, now);
  claude_session("untitled", {claude_user("<system-reminder>x")}, now - 1000);
  // A file whose only line is cut off inside the JSON must still be listed, with a null origin.
  write_file(claude_root() / "-work/broken.jsonl", "{\"type\":\"user\",\"message\n");
  set_modified(claude_root() / "-work/broken.jsonl", now - 2000);

  const auto answer = list({});
  ASSERT_EQ(ids_of(answer), (std::vector<std::string>{"titled", "untitled", "broken"}));
  // The line feed is dropped, with no space put in its place.
  EXPECT_EQ(answer[0]["title"], "fix thebuild");
  EXPECT_EQ(answer[0]["lastMessage"], "now the tests");
  EXPECT_EQ(answer[0]["origin"], "/from/message");
  // With no message of the user's own to show, title and last message both fall back to the
  // identifier.
  EXPECT_EQ(answer[1]["title"], "untitled");
  EXPECT_EQ(answer[1]["lastMessage"], "untitled");
  EXPECT_EQ(answer[2]["origin"], nullptr);
}

TEST_F(AgentSessionListing, SearchTextsAndTheirAgeLimit) {
  const std::string lower_id = "abcdef01-2345-6789-abcd-ef0123456789";
  std::string upper_id = lower_id;
  std::ranges::transform(upper_id, upper_id.begin(), [](char c) { return std::toupper(c); });
  // The word stands only in a key, so a match shows that the search covers the records' text and
  // not just the messages.
  claude_session("recent", {claude_user("hello"), {{"needleKey", 1}}}, now - kDay);
  claude_session("old", {claude_user("needle in an old session")}, now - 8 * kDay);
  claude_session(lower_id, {claude_user("by its id")}, now - 30 * kDay);

  struct Case {
    Json query;
    std::vector<std::string> ids;
  };
  // A blank query counts as none. Other queries are trimmed and matched without case, but the text
  // of an eight-day-old session is no longer searched, so "NEEDLE" finds only "recent". A query
  // equal to an identifier has no such limit and finds a session 30 days old. A query of 257
  // characters gives an empty list.
  const std::vector<Case> cases{
      {nullptr, {"recent", "old", lower_id}},
      {"   ", {"recent", "old", lower_id}},
      {"NEEDLE", {"recent"}},
      {"  needlekey ", {"recent"}},
      {std::string(257, 'n'), {}},
      {upper_id, {lower_id}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids_of(list({{"searchQuery", c.query}})), c.ids) << c.query;
  }
  // A session found by its identifier alone still gets its title from its records and its owned
  // mark from the caller's list.
  const auto by_id = list({{"searchQuery", upper_id}, {"ownedSessionIds", {lower_id}}});
  ASSERT_EQ(by_id.size(), 1U);
  EXPECT_EQ(by_id[0]["title"], "by its id");
  EXPECT_EQ(by_id[0]["owned"], true);
}

TEST_F(AgentSessionListing, LargeFilesAreListedFromTheirEndsAndSearchedWhole) {
  // 300 KiB: the user's messages lie between the first and the last 128 KiB.
  const std::string filler(22000, 'f');
  std::vector<nlohmann::json> records;
  // Seven records of 22,000 filler bytes make over 154,000 bytes on each side, more than the
  // 131,072 read from either end.
  for (int i = 0; i < 7; ++i) records.push_back({{"type", "progress"}, {"data", filler}});
  records.push_back(claude_user("the middle question"));
  records.push_back(claude_user("the middle follow-up"));
  for (int i = 0; i < 7; ++i) records.push_back({{"type", "progress"}, {"data", filler}});
  const auto path = claude_session("large", records, now);
  // Guards the layout: in a file of 256 KiB or less the two ends would meet and show the middle
  // messages.
  ASSERT_GT(fs::file_size(path), 299U * 1024);

  const auto listed = list({});
  ASSERT_EQ(listed.size(), 1U);
  // Neither end holds a user message, so the listing falls back to the identifier. A search reads
  // the whole file and takes title and last message from there.
  EXPECT_EQ(listed[0]["title"], "large");
  EXPECT_EQ(listed[0]["lastMessage"], "large");
  const auto found = list({{"searchQuery", "middle"}});
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0]["title"], "the middle question");
  EXPECT_EQ(found[0]["lastMessage"], "the middle follow-up");

  // Over 8 MiB: never matches a search, still listed from its ends.
  std::vector<nlohmann::json> huge{claude_user("first words")};
  const std::string block(1024 * 1024, 'h');
  // Nine blocks of 1 MiB take the file past the 8 MiB limit for whole-file reads.
  for (int i = 0; i < 9; ++i) huge.push_back({{"type", "progress"}, {"data", block}});
  huge.push_back(claude_user("last words"));
  claude_session("huge", huge, now - 1000);
  const auto both = list({});
  ASSERT_EQ(ids_of(both), (std::vector<std::string>{"large", "huge"}));
  EXPECT_EQ(both[1]["title"], "first words");
  EXPECT_EQ(both[1]["lastMessage"], "last words");
  // The words stand at the very start of the file and appear in its listed title, yet the search
  // gives nothing, because it needs the whole text.
  EXPECT_TRUE(list({{"searchQuery", "first words"}}).empty());
}

TEST_F(AgentSessionListing, RepositoryOnlyUsesTheFirstWorkingDirectory) {
  // The first directory decides: "/work" in the second record does not bring this session into the
  // repository.
  claude_session("elsewhere-first", {claude_user("a", "/other"), claude_user("b", "/work")}, now);
  // A relative directory does not count as the first one, so "/work" does.
  claude_session("here", {{{"cwd", "relative"}}, claude_user("c", "/work")}, now - 1000);
  claude_session("nowhere", {{{"type", "summary"}}}, now - 2000);
  EXPECT_EQ(ids_of(list({{"repoOnly", true}})), std::vector<std::string>{"here"});
  // Naming a session by its identifier does not get it past the repository filter.
  EXPECT_EQ(ids_of(list({{"repoOnly", true}, {"searchQuery", "ELSEWHERE-first"}})),
            std::vector<std::string>{});
  EXPECT_EQ(list({}).size(), 3U);
}

TEST_F(AgentSessionListing, OwnedSetHoldsTheFirst256ValidIdentifiers) {
  // The two invalid entries do not use up places: id-256 is the 258th entry but the 256th valid
  // one, and is still owned. id-257 is one too many, so it is listed but not owned.
  Json owned = Json::array({"not valid!", ""});
  for (int i = 1; i <= 257; ++i) owned.push_back("id-" + std::to_string(i));
  claude_session("id-256", {claude_user("a")}, now);
  claude_session("id-257", {claude_user("b")}, now - 1000);
  const auto answer = list({{"ownedSessionIds", owned}});
  ASSERT_EQ(ids_of(answer), (std::vector<std::string>{"id-256", "id-257"}));
  EXPECT_EQ(answer[0]["owned"], true);
  EXPECT_EQ(answer[1]["owned"], false);
}

TEST_F(AgentSessionListing, MemoryObserverAndCodexSubAgentSessionsAreLeftOut) {
  claude_session("kept", {claude_user("a")}, now);
  // The folder's name alone keeps this session out; its record is like that of the kept one.
  claude_session("observer", {claude_user("b")}, now, "x-claude-mem-observer-sessions-y");
  // The dot breaks the identifier rule, so the file is not listed at all.
  claude_session("bad.id", {claude_user("c")}, now);
  EXPECT_EQ(ids_of(list({})), std::vector<std::string>{"kept"});

  const std::string parent = "10000000-0000-4000-8000-000000000001";
  const std::string child = "20000000-0000-4000-8000-000000000002";
  write_records(codex_root() / "2025/01/01" / ("rollout-x-" + parent + ".jsonl"),
                {codex_meta(parent), codex_user("codex question")});
  nlohmann::json sub = codex_meta(child);
  // The key's presence marks a sub-agent, even with a null value.
  sub["payload"]["source"] = {{"subagent", nullptr}};
  write_records(codex_root() / "2025/01/01" / ("rollout-y-" + child + ".jsonl"),
                {sub, codex_user("sub-agent prompt")});
  write_records(codex_root() / "2025/01/02/named-by-record.jsonl",
                {codex_meta("by-record"), codex_user(R"(["ignored"])")});
  const auto codex = list({{"agent", "codex"}});
  auto ids = ids_of(codex);
  // These files keep the modification times of their writing, which may be equal, so the order of
  // the answer is not relied on.
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{parent, "by-record"}));
  for (const auto& summary : codex) {
    if (summary["id"] == parent) {
      EXPECT_EQ(summary["title"], "codex question");
    }
  }
  // An agent that is not known gives an empty list, not a failed call.
  EXPECT_TRUE(list({{"agent", "gemini"}}).empty());
}

class LatestAgentSession : public AgentSessionList {
 protected:
  // Null means that no session fits; a failed call gives null as well, but is reported by the
  // expectation first.
  Json latest(const std::string& agent, const std::string& cwd, std::uint64_t after) {
    auto answer = app.call("query_latest_agent_session",
                           {{"agent", agent}, {"cwd", cwd}, {"startedAfter", after}});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }
  void SetUp() override {
    // Must run first: it points HOME and CODEX_HOME at the private folders that the command is to
    // search.
    AgentSessionList::SetUp();
    const auto probe = dir / "probe";
    write_file(probe, "");
    // Whether creation times exist depends on the file system, so a probe file is asked. Skipping
    // in SetUp keeps the test's body from running.
    if (!created_millis(probe)) GTEST_SKIP() << "the file system reports no creation times";
  }
};

TEST_F(LatestAgentSession, UnusableDirectoriesAnswerNullBeforeAnyFileIsRead) {
  // Each directory exists and a session names it, so only the check stands in the way.
  const auto tabbed = dir / "with\ttab";
  fs::create_directories(tabbed);
  write_records(claude_root() / "p/tab.jsonl", {{{"cwd", tabbed.string()}, {"sessionId", "tab"}}});
  write_records(claude_root() / "p/rel.jsonl", {{{"cwd", "."}, {"sessionId", "rel"}}});
  EXPECT_EQ(latest("claude", tabbed.string(), 0), nullptr);
  EXPECT_EQ(latest("claude", ".", 0), nullptr);
  std::string long_path = "/";
  while (long_path.size() < 4097) long_path += "./";
  // One "/" and 2048 times "./" spell the root directory in exactly 4097 bytes, so the loop
  // already ends at this length.
  long_path.resize(4097);
  EXPECT_EQ(latest("claude", long_path, 0), nullptr);
  EXPECT_EQ(latest("claude", "", 0), nullptr);
}

TEST_F(LatestAgentSession, NewestSessionCreatedInTheDirectory) {
  const auto cwd = (dir / "repo").string();
  fs::create_directories(cwd);
  // The search goes on past a record without a directory, one for another directory and one whose
  // identifier is a number, until the fourth record fits.
  const auto first = write_records(claude_root() / "p/first.jsonl",
                                   {{{"type", "summary"}},
                                    {{"cwd", "/other"}, {"sessionId", "other"}},
                                    {{"cwd", cwd}, {"sessionId", 5}},
                                    {{"cwd", cwd}, {"sessionId", "first"}}});
  const auto created = *created_millis(first);
  // The bound is inclusive: a session created in the very millisecond of startedAfter counts, and
  // one millisecond later it does not.
  EXPECT_EQ(latest("claude", cwd, created), "first");
  EXPECT_EQ(latest("claude", cwd, created + 1), nullptr);
  EXPECT_EQ(latest("codex", cwd, 0), nullptr);

  // An identifier that breaks the rule ends the file's search.
  write_records(claude_root() / "p/bad.jsonl",
                {{{"cwd", cwd}, {"sessionId", "bad id"}}, {{"cwd", cwd}, {"sessionId", "later"}}});
  write_records(codex_root() / "rollout.jsonl",
                {{{"type", "session_meta"}, {"payload", {{"cwd", cwd}, {"id", "codex-id"}}}}});
  EXPECT_EQ(latest("codex", cwd, 0), "codex-id");
  // bad.jsonl was written after first.jsonl, yet neither "bad id" nor the valid "later" behind it
  // is answered.
  const auto answer = latest("claude", cwd, 0);
  EXPECT_EQ(answer, "first");
}

TEST_F(LatestAgentSession, AmongEqualCreationTimesTheLastExaminedWins) {
  const auto cwd = (dir / "repo").string();
  fs::create_directories(cwd);
  // Two files created within one millisecond; retried a few times on a slow machine.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto folder = claude_root() / ("p" + std::to_string(attempt));
    const auto a = write_records(folder / "a.jsonl", {{{"cwd", cwd}, {"sessionId", "a"}}});
    const auto b = write_records(folder / "b.jsonl", {{{"cwd", cwd}, {"sessionId", "b"}}});
    if (created_millis(a) != created_millis(b)) {
      // Removes the unequal pair, so that only files with equal creation times are left when the
      // command runs.
      fs::remove_all(folder);
      continue;
    }
    // The walk's order decides among equal times: the later one in the listing wins.
    std::string last;
    // The listing order is not specified, so it is read from the folder itself. Each file's stem
    // is also its session identifier, so the last stem is the expected answer.
    for (const auto& entry : fs::directory_iterator(folder)) last = entry.path().stem().string();
    EXPECT_EQ(latest("claude", cwd, 0), last);
    return;
  }
  // Reached only when all 50 pairs had different creation times, which says nothing about the rule
  // and so is no failure.
  GTEST_SKIP() << "no two files were created within one millisecond";
}

}  // namespace
}  // namespace quorvanta::terminal
