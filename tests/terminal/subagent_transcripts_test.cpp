/*
 * Checks how the transcripts of sub-agents are found, identified, labelled and kept up to date.
 * For claude they lie in a subagents folder beside the parent session's file, and for codex
 * anywhere in the dated folders, tied to the parent by a thread ID in their first record. The
 * tests write small record files, load them into a map keyed by path and look at the messages. The
 * last one changes files on disk and refreshes that map in place.
 */
#include "terminal/subagent_transcripts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "agent_files_fixture.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using SubagentTranscriptFiles = testing::AgentFilesFixture;

// Ties the files to their parent: it names the claude session file and folder, and has to match
// the sessionId of claude records or the parent_thread_id of codex ones.
constexpr std::string_view kParentSession = "5e551011-0000-4000-8000-000000000001";

// Builds the record that a claude sub-agent is identified by. Without a name the attributionAgent
// field is absent, and the label then says "Agent".
nlohmann::json claude_sidechain(const std::string& agent_id, const std::string& session,
                                std::optional<std::string> name) {
  nlohmann::json record{{"type", "user"},     {"isSidechain", true},
                        {"sessionId", session}, {"agentId", agent_id},
                        {"message", {{"content", "prompt for the sub-agent"}}}};
  if (name) record["attributionAgent"] = *name;
  return record;
}

// The ID has to be a single digit because it also fills the seconds: "3" gives message m3 at
// 00:00:03. A stop reason of end_turn marks the sub-agent as finished, while tool_use leaves it
// active.
nlohmann::json claude_answer(const std::string& id, const std::string& text,
                             const std::string& stop_reason) {
  return {{"type", "assistant"},
          {"timestamp", "2025-01-01T00:00:0" + id + "Z"},
          {"message", {{"id", "m" + id}, {"content", text}, {"stop_reason", stop_reason}}}};
}

TEST_F(SubagentTranscriptFiles, ClaudeSubAgentsAreLabelledWithNameAndIdentifier) {
  const auto session = claude_root() / "-work" / (std::string(kParentSession) + ".jsonl");
  write_records(session, {claude_user("hi")});
  const auto folder = claude_root() / "-work" / kParentSession / "subagents";
  const std::string s(kParentSession);
  // The first record is no sidechain, so its agentId must be passed over and the identity taken
  // from the second.
  write_records(folder / "agent-a.jsonl",
                {{{"type", "user"}, {"sessionId", s}, {"agentId", "not-sidechain"}},
                 claude_sidechain("a1b2c3d4e5", s, "Explore"), claude_answer("1", "found it", "end_turn"),
                 claude_answer("2", "one more look", "tool_use")});
  // The agent ID starts with a two-byte character, to show that the label's short form takes six
  // characters and not six bytes.
  write_records(folder / "agent-b.jsonl", {claude_sidechain("\u00E9fghijklm", s, std::nullopt),
                                           claude_answer("3", "working", "tool_use")});
  // This file belongs to another session, and the next one has no agentId. Both are listed as
  // paths but must not be loaded.
  write_records(folder / "agent-foreign.jsonl",
                {claude_sidechain("ffff", "other-session", "Plan"), claude_answer("4", "x", "end_turn")});
  write_records(folder / "agent-anonymous.jsonl",
                {{{"type", "user"}, {"isSidechain", true}, {"sessionId", s}},
                 claude_answer("5", "x", "end_turn")});
  write_file(folder / "notes.txt", "");

  auto paths = claude_subagent_paths(session);
  // Sorted because the listing promises no order. It goes by file name alone, so it still holds
  // the two files that loading rejects.
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<fs::path>{folder / "agent-a.jsonl", folder / "agent-anonymous.jsonl",
                                          folder / "agent-b.jsonl", folder / "agent-foreign.jsonl"}));

  const auto transcripts = load_subagent_transcripts("claude", session, kParentSession, codex_root());
  ASSERT_EQ(transcripts.size(), 2U);
  const auto& a = transcripts.at(folder / "agent-a.jsonl").messages;
  // Two answers only: the prompt in the sidechain record is not turned into a message.
  ASSERT_EQ(a.size(), 2U);
  // The agent ID is part of the message ID, which keeps equal message IDs of different sub-agents
  // apart.
  EXPECT_EQ(a[0].id, "subagent-a1b2c3d4e5-m1");
  EXPECT_EQ(a[0].text, "found it");
  EXPECT_EQ(a[0].agent_label, "Claude \u00B7 Explore \u00B7 a1b2c3");
  EXPECT_EQ(a[0].agent_id, "a1b2c3d4e5");
  EXPECT_EQ(a[1].agent_active, false);  // an earlier "end_turn" finished it
  const auto& b = transcripts.at(folder / "agent-b.jsonl").messages;
  ASSERT_EQ(b.size(), 1U);
  EXPECT_EQ(b[0].agent_label, "Claude \u00B7 Agent \u00B7 \u00E9fghij");
  EXPECT_EQ(b[0].agent_active, true);

  // Over 8 MiB: nothing.
  std::vector<nlohmann::json> big{claude_sidechain("big", s, "Big")};
  // Nine answers of 1 MiB each bring the file to a little over 9 MiB.
  for (int i = 0; i < 9; ++i) {
    big.push_back(claude_answer("6", std::string(1024 * 1024, 'x'), "tool_use"));
  }
  write_records(folder / "agent-big.jsonl", big);
  EXPECT_FALSE(claude_subagent_transcript_for_path(folder / "agent-big.jsonl", kParentSession));
}

TEST_F(SubagentTranscriptFiles, CodexSubAgentsNameTheirParentThread) {
  const std::string parent(kParentSession);
  // Builds the first record of a codex thread. The label comes from the last named part of
  // agent_path, with underscores and hyphens turned into spaces: "agents/code_reviewer/" becomes
  // "code reviewer".
  const auto thread = [&](const std::string& id, const std::string& parent_id,
                          const std::string& agent_path) {
    return nlohmann::json{
        {"type", "session_meta"},
        {"payload",
         {{"id", id},
          {"parent_thread_id", parent_id},
          {"source", {{"subagent", {{"thread_spawn", {{"agent_path", agent_path}}}}}}}}}};
  };
  // The same message ID goes into each file, so only the thread ID in front of it tells the loaded
  // messages apart.
  const nlohmann::json answer{{"type", "response_item"},
                              {"payload",
                               {{"type", "message"}, {"role", "assistant"}, {"id", "r1"},
                                {"content", "reviewed"}}}};
  const nlohmann::json prompt = codex_user("review this");
  // This event is what ends a codex sub-agent's activity; the reviewer file lacks it and stays
  // active.
  const nlohmann::json complete{{"type", "event_msg"}, {"payload", {{"type", "task_complete"}}}};
  const auto day = codex_root() / "2025/01/01";
  write_records(day / "reviewer.jsonl", {thread("child-1", parent, "agents/code_reviewer/"), prompt, answer});
  write_records(day / "tester.jsonl", {thread("child-2", parent, "test-runner"), answer, complete});
  write_records(day / "other.jsonl", {thread("child-3", "another-parent", "x"), answer});
  // A path of slashes alone has no part to take a name from, so this file does not count as a
  // sub-agent.
  write_records(day / "nameless.jsonl", {thread("child-4", parent, "//"), answer});
  // The identity sits in a 9 MiB first line: not read.
  auto huge = thread("child-5", parent, "huge");
  // Object keys are kept sorted, so the padding is written ahead of the payload and pushes the
  // identity behind 9 MiB of text.
  huge["pad"] = std::string(9 * 1024 * 1024, 'p');
  write_records(day / "huge.jsonl", {huge, answer});

  // Unlike the claude listing, this one already reads the identity, so files of another parent and
  // files without a usable name are missing from it.
  auto paths = codex_subagent_paths(codex_root(), parent);
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<fs::path>{day / "reviewer.jsonl", day / "tester.jsonl"}));
  const auto identity = codex_subagent_identity(day / "reviewer.jsonl", parent);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->label, "Codex \u00B7 code reviewer");

  // Codex transcripts are searched from the root by parent ID, so the session path can stay empty.
  const auto transcripts = load_subagent_transcripts("codex", {}, parent, codex_root());
  ASSERT_EQ(transcripts.size(), 2U);
  const auto& reviewer = transcripts.at(day / "reviewer.jsonl").messages;
  ASSERT_EQ(reviewer.size(), 1U);  // the prompt is not shown
  EXPECT_EQ(reviewer[0].id, "subagent-child-1-r1");
  EXPECT_EQ(reviewer[0].agent_active, true);
  EXPECT_EQ(transcripts.at(day / "tester.jsonl").messages.at(0).agent_label,
            "Codex \u00B7 test runner");
  EXPECT_EQ(transcripts.at(day / "tester.jsonl").messages.at(0).agent_active, false);
}

TEST_F(SubagentTranscriptFiles, RefreshDropsRereadsAndAddsOnlyOnAScan) {
  const std::string s(kParentSession);
  const auto session = write_records(claude_root() / "p" / (s + ".jsonl"), {claude_user("hi")});
  const auto folder = claude_root() / "p" / s / "subagents";
  const auto kept = write_records(folder / "kept.jsonl",
                                  {claude_sidechain("k", s, "Kept"), claude_answer("1", "a", "tool_use")});
  const auto changed = write_records(folder / "changed.jsonl",
                                     {claude_sidechain("c", s, "Changed"), claude_answer("2", "b", "tool_use")});
  const auto deleted = write_records(folder / "deleted.jsonl",
                                     {claude_sidechain("d", s, "Deleted"), claude_answer("3", "c", "tool_use")});
  auto transcripts = load_subagent_transcripts("claude", session, s, codex_root());
  ASSERT_EQ(transcripts.size(), 3U);

  fs::remove(deleted);
  // The rewritten file is longer than the one that was loaded, which lets the refresh notice the
  // change.
  write_records(changed, {claude_sidechain("c", s, "Changed"), claude_answer("2", "b", "tool_use"),
                          claude_answer("4", "finished", "end_turn")});
  // Written before the first refresh, so that its absence afterwards can only come from not
  // scanning.
  const auto added = write_records(folder / "added.jsonl",
                                   {claude_sidechain("n", s, "New"), claude_answer("5", "new", "end_turn")});
  // A stale stamp on the kept transcript would be read again; an equal one is not.
  transcripts.at(kept).messages.at(0).text = "as cached";

  // Without a scan only the transcripts already in the map are looked at: the deleted file is
  // dropped and the changed one read again. The altered text of the kept one survives, which shows
  // that it was not read.
  refresh_agent_subagent_transcripts(transcripts, session, s, false);
  EXPECT_FALSE(transcripts.contains(deleted));
  EXPECT_FALSE(transcripts.contains(added));
  EXPECT_EQ(transcripts.at(kept).messages.at(0).text, "as cached");
  ASSERT_EQ(transcripts.at(changed).messages.size(), 2U);
  // The first answer was active when loaded; the end_turn that follows it now marks it as
  // finished.
  EXPECT_EQ(transcripts.at(changed).messages.at(0).agent_active, false);

  // With a scan new files are taken in as well, leaving the kept, the changed and the added one.
  refresh_agent_subagent_transcripts(transcripts, session, s, true);
  EXPECT_TRUE(transcripts.contains(added));
  EXPECT_EQ(transcripts.size(), 3U);
}

}  // namespace
}  // namespace quorvanta::terminal
