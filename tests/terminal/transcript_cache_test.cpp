/*
 * Checks how a TerminalManager reads a session's transcript again while the file grows, shrinks,
 * is replaced or gains sub-agent files. The tests write JSON lines under the fixture's root, poll,
 * and compare the revision and messages that come back. A poll that passes the revision it already
 * holds gets an empty list while the cached transcript is unchanged, so an empty list is the sign
 * of a cache hit. The manager keeps state between polls, so writes, clock steps and polls depend
 * on their order.
 */
#include "terminal/transcript_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "agent_files_fixture.hpp"
#include "commands/app_state.hpp"
#include "terminal/terminal_manager.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::write_file;

constexpr std::string_view kCachedSession = "c0ffee00-0000-4000-8000-000000000001";

// The timestamp is fixed, so the same id and text written again give an equal record; the
// truncation test needs that to see an unchanged revision.
nlohmann::json answer(const std::string& id, const std::string& text) {
  return {{"type", "assistant"},
          {"timestamp", "2025-01-01T00:00:00Z"},
          {"message", {{"id", id}, {"content", text}}}};
}

std::string line_of(const nlohmann::json& record) { return record.dump() + "\n"; }

std::vector<std::string> texts_of(const AgentTranscriptSnapshot& snapshot) {
  std::vector<std::string> texts;
  for (const auto& message : snapshot.messages) texts.push_back(message.text);
  return texts;
}

class TranscriptCache : public testing::AgentFilesFixture {
 protected:
  AgentTranscriptSnapshot poll(std::optional<std::uint64_t> known = std::nullopt,
                               bool force = false, std::string_view id = kCachedSession,
                               std::string_view agent = "claude") {
    return manager.read_agent_session_messages(agent, id, known, force);
  }

  fs::path session_file(std::string_view id = kCachedSession) const {
    return claude_root() / "-work" / (std::string(id) + ".jsonl");
  }

  void append(const std::string& text, const fs::path& path) {
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
  }
  void append(const std::string& text) { append(text, session_file()); }

  // Declared before `manager`, so it is initialised before the clock lambda can read it and is
  // still alive while `manager` is destroyed.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  TerminalManager manager{[this] { return now; }};
};

TEST_F(TranscriptCache, UnchangedPollsAnswerTheRevisionAlone) {
  write_records(session_file(), {claude_user("question"), answer("a1", "reply")});
  const auto first = poll();
  EXPECT_EQ(first.revision, 1U);
  EXPECT_EQ(texts_of(first), (std::vector<std::string>{"question", "reply"}));
  const auto again = poll(first.revision);
  EXPECT_EQ(again.revision, 1U);
  EXPECT_TRUE(again.messages.empty());
  EXPECT_EQ(poll().messages.size(), 2U);
  // A known revision that does not match the current one, 7 against 1, gets the full messages,
  // just as no known revision does.
  EXPECT_EQ(poll(7).messages.size(), 2U);
}

TEST_F(TranscriptCache, AppendedLinesAreReadFromTheStoredOffset) {
  const auto path = write_records(session_file(), {answer("a1", "first"), answer("a2", "second")});
  ASSERT_EQ(poll().revision, 1U);

  // Rewrite the first line in place: an incremental read never sees it.
  std::string text = testing::read_file(path);
  // The replacement is also five bytes long, so the offset stored by the first poll still falls at
  // the end of the second line.
  text.replace(text.find("first"), 5, "FIRST");
  write_file(path, text);
  append(line_of(answer("a3", "third")) + line_of(answer("a4", "fourth")));
  now += 1s;
  EXPECT_EQ(texts_of(poll()), (std::vector<std::string>{"first", "second"}));  // throttled
  // The clock now stands two seconds after the first read, so the next poll reads the file:
  // "first" still comes from the cache, the two new lines from the file.
  now += 1s;
  const auto grown = poll(1);
  EXPECT_EQ(grown.revision, 2U);
  EXPECT_EQ(texts_of(grown), (std::vector<std::string>{"first", "second", "third", "fourth"}));

  // Lines that give no message move the offset but not the revision.
  append(line_of({{"type", "progress"}}) + "not json\n");
  now += 2s;
  EXPECT_EQ(poll(2).revision, 2U);
  EXPECT_TRUE(poll(2).messages.empty());

  // Half a line waits for its line feed.
  const auto half = line_of(answer("a5", "fifth"));
  append(half.substr(0, 20));
  now += 2s;
  EXPECT_EQ(poll(2).revision, 2U);
  now += 2s;
  EXPECT_EQ(poll(2).revision, 2U);
  // The record parses only if the 20 bytes already seen still count as the start of this line.
  append(half.substr(20));
  now += 2s;
  const auto completed = poll(2);
  EXPECT_EQ(completed.revision, 3U);
  EXPECT_EQ(completed.messages.back().text, "fifth");
}

TEST_F(TranscriptCache, TruncationLeadsToAFullReadThatKeepsAnUnchangedRevision) {
  const auto path = write_records(session_file(), {answer("a1", "kept")});
  append(line_of({{"type", "progress"}, {"data", std::string(500, 'p')}}));
  ASSERT_EQ(poll().revision, 1U);
  // Without the 500-byte progress line the file is shorter than the offset the first poll reached.
  // The full read gives the same single message, so the revision stays 1.
  write_records(path, {answer("a1", "kept")});
  now += 2s;
  const auto after = poll(1);
  EXPECT_EQ(after.revision, 1U);
  EXPECT_TRUE(after.messages.empty());

  // A shorter file with another record: a new revision.
  write_records(path, {answer("a1", "k")});
  now += 2s;
  const auto replaced = poll(1);
  EXPECT_EQ(replaced.revision, 2U);
  EXPECT_EQ(texts_of(replaced), std::vector<std::string>{"k"});
}

TEST_F(TranscriptCache, LargeFilesAreReadFromTheirLast32MiB) {
  // Lines of about 64 KiB, each an assistant message "line N" without an identifier.
  const std::string padding(64 * 1024, 'p');
  std::string text;
  std::vector<std::uint64_t> starts;
  for (int n = 0; text.size() < 40U * 1024 * 1024; ++n) {
    starts.push_back(text.size());
    // The padding sits outside `message`, so the file passes 40 MiB while each message text stays
    // a few bytes long.
    nlohmann::json record{{"type", "assistant"}, {"pad", padding},
                          {"message", {{"content", "line " + std::to_string(n)}}}};
    text += line_of(record);
  }
  write_file(session_file(), text);
  const std::uint64_t window_start = text.size() - kTranscriptReadWindow;
  // A line that the window's start cuts through gives no message; the first one expected belongs
  // to the first line that starts at or after it.
  const auto first_inside = std::ranges::find_if(starts, [&](auto start) { return start >= window_start; });
  const auto first_line = static_cast<std::size_t>(first_inside - starts.begin());

  const auto snapshot = poll();
  ASSERT_EQ(snapshot.messages.size(), starts.size() - first_line);
  EXPECT_EQ(snapshot.messages.front().text, "line " + std::to_string(first_line));
  // The numbers count from the first whole line inside the window, not from the start of the file.
  EXPECT_EQ(snapshot.messages.front().id, "transcript-0");
  EXPECT_EQ(snapshot.messages.back().id, "transcript-" + std::to_string(starts.size() - first_line - 1));
}

TEST_F(TranscriptCache, SubAgentsAreRescannedAtTheFifthPollOrWhenForced) {
  write_records(session_file(), {claude_user("go")});
  const std::string s(kCachedSession);
  const auto folder = claude_root() / "-work" / s / "subagents";
  const auto sidechain = nlohmann::json{{"type", "user"}, {"isSidechain", true}, {"sessionId", s},
                                        {"agentId", "agent1"}, {"attributionAgent", "Explore"},
                                        {"message", {{"content", "look"}}}};
  const auto sub = write_records(folder / "agent-1.jsonl", {sidechain, answer("s1", "sub one")});
  const auto first = poll();
  ASSERT_EQ(texts_of(first), (std::vector<std::string>{"go", "sub one"}));
  // The ID joins the sidechain record's agentId with the message's own id. The sidechain's text
  // "look" is not among the messages.
  EXPECT_EQ(first.messages[1].id, "subagent-agent1-s1");

  append(line_of(answer("s2", "sub two")), sub);
  auto new_sidechain = sidechain;
  new_sidechain["agentId"] = "agent2";
  write_records(folder / "agent-2.jsonl", {new_sidechain, answer("t1", "other agent")});
  // `now` does not move in this test, so it is the number of polls since the first one, not
  // elapsed time, that brings the re-read.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(poll(1).revision, 1U) << "poll " << i;
  // The fifth poll re-reads the changed sub-agent; the new file waits for a directory scan.
  const auto fifth = poll(1);
  EXPECT_EQ(fifth.revision, 2U);
  EXPECT_EQ(texts_of(fifth), (std::vector<std::string>{"go", "sub one", "sub two"}));

  const auto forced = poll(2, true);
  EXPECT_EQ(forced.revision, 3U);
  EXPECT_EQ(forced.messages.size(), 4U);

  fs::remove(folder / "agent-2.jsonl");
  // Three messages also show that the revision moved on from 3, since a match would give an empty
  // list.
  EXPECT_EQ(poll(3, true).messages.size(), 3U);
}

TEST_F(TranscriptCache, EvictionEmptiesTheCacheAtItsLimits) {
  const auto id_of = [](int i) { return "session-" + std::to_string(i); };
  for (int i = 0; i < 33; ++i) write_records(session_file(id_of(i)), {answer("a", "n" + std::to_string(i))});
  for (int i = 0; i < 31; ++i) ASSERT_EQ(poll(std::nullopt, false, id_of(i)).revision, 1U);
  // A 32nd entry fits: the first one is still cached and answers the revision alone.
  poll(std::nullopt, false, id_of(31));
  EXPECT_TRUE(poll(1, false, id_of(0)).messages.empty());
  // A 33rd empties the cache before it is inserted.
  poll(std::nullopt, false, id_of(32));
  EXPECT_EQ(poll(1, false, id_of(0)).messages.size(), 1U);
  EXPECT_TRUE(poll(1, false, id_of(32)).messages.empty());
}

TEST_F(TranscriptCache, TranscriptsOverTheSizeLimitAreAnsweredButNotKept) {
  std::vector<nlohmann::json> records;
  // Seventeen texts of 1 MiB exceed what the cache keeps, yet the file fits in the 32 MiB read
  // window, so all 17 messages are read.
  for (int i = 0; i < 17; ++i) records.push_back(answer("m" + std::to_string(i), std::string(1024 * 1024, 'x')));
  write_records(session_file(), records);
  const auto first = poll();
  EXPECT_EQ(first.revision, 1U);
  EXPECT_EQ(first.messages.size(), 17U);
  // With nothing kept, this poll reads afresh: the revision is 1 again, and the messages come
  // although the known revision matches.
  const auto second = poll(1);
  EXPECT_EQ(second.revision, 1U);
  EXPECT_EQ(second.messages.size(), 17U);
}

TEST_F(TranscriptCache, UnknownSessionsAndAgentsAnswerRevisionZero) {
  write_records(session_file(), {answer("a1", "x")});
  // This file exists where "-work/a" would lead from the root, so the zero revision for that ID
  // below does not come from an absent file.
  write_records(claude_root() / "-work/a.jsonl", {answer("a1", "x")});
  for (const auto& [agent, id] : std::vector<std::pair<std::string, std::string>>{
           {"claude", std::string(257, 'a')}, {"claude", ""}, {"claude", "-work/a"},
           {"gemini", std::string(kCachedSession)}, {"claude", "missing"}}) {
    const auto snapshot = poll(std::nullopt, false, id, agent);
    EXPECT_EQ(snapshot.revision, 0U) << agent << " " << id;
    EXPECT_TRUE(snapshot.messages.empty()) << agent << " " << id;
  }
}

TEST_F(TranscriptCache, TheCommandAnswersTheSnapshot) {
  // The command works on the state registered here; the fixture's `manager` and its hand-set clock
  // are not passed to it.
  app.handle.register_state(std::make_unique<commands::AppState>(dir / "repositories.json", std::nullopt));
  write_records(session_file(), {answer("a1", "x")});
  const auto call = [&](Json arguments) { return app.call("read_agent_session_messages", arguments); };
  const auto first = call({{"agent", "claude"}, {"sessionId", kCachedSession}});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["revision"], 1);
  EXPECT_EQ((*first)["messages"].size(), 1U);
  EXPECT_EQ((*first)["messages"][0]["text"], "x");
  const auto known = call({{"agent", "claude"}, {"sessionId", kCachedSession}, {"knownRevision", 1},
                           {"forceSubagentScan", nullptr}});
  ASSERT_TRUE(known);
  EXPECT_EQ(*known, Json::parse(R"j({"revision":1,"messages":[]})j"));
  EXPECT_FALSE(call({{"agent", "claude"}}));
  // A negative revision fails the call; it is not treated as a mismatch, which would get the full
  // transcript.
  EXPECT_FALSE(call({{"agent", "claude"}, {"sessionId", kCachedSession}, {"knownRevision", -1}}));
}

}  // namespace
}  // namespace quorvanta::terminal
