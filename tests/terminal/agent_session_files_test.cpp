/*
 * Checks how an agent's session files are found: the root folder for each agent, the identifier
 * taken from a file's name or first records, and the limits of the directory walk and of
 * whole-file reads. The fixture points HOME and CODEX_HOME into a temporary directory, so files
 * written under claude_root() and codex_root() are the ones that agent_session_root leads the
 * lookups to. Exact existence checks and the looser path lookup run over the same trees, which
 * shows where the two agree and where they differ.
 */
#include "terminal/agent_session_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "agent_files_fixture.hpp"
#include "terminal/codex_subagent_session.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using AgentSessionFiles = testing::AgentFilesFixture;

// 36 bytes long, the length of the stem's tail that is tried as an identifier before any record is
// read.
constexpr std::string_view kId = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";

TEST_F(AgentSessionFiles, RootsFollowHomeUserProfileAndCodexHome) {
  struct Case {
    std::optional<std::string> home, profile, codex_home;
    std::optional<fs::path> claude, codex;
  };
  // HOME wins over USERPROFILE, and CODEX_HOME stands in for the whole ".codex" folder, so "/c"
  // gives "/c/sessions". In the last row CODEX_HOME alone gives no Codex root: a home is needed
  // even when its path would not be used.
  const std::vector<Case> cases{
      {"/h", "/p", std::nullopt, "/h/.claude/projects", "/h/.codex/sessions"},
      {std::nullopt, "/p", std::nullopt, "/p/.claude/projects", "/p/.codex/sessions"},
      {"/h", std::nullopt, "/c", "/h/.claude/projects", "/c/sessions"},
      {std::nullopt, std::nullopt, "/c", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // One scope for each row: the existence check after the loop needs the fixture's own HOME and
    // CODEX_HOME in force again.
    testing::ScopedEnvironment scoped;
    const auto apply = [&](const char* name, const std::optional<std::string>& value) {
      // An absent value has to be unset explicitly, because the fixture has already set HOME and
      // CODEX_HOME.
      if (value) scoped.set(name, *value); else scoped.unset(name);
    };
    apply("HOME", c.home);
    apply("USERPROFILE", c.profile);
    apply("CODEX_HOME", c.codex_home);
    EXPECT_EQ(agent_session_root("claude"), c.claude) << c.home.value_or("-");
    EXPECT_EQ(agent_session_root("codex"), c.codex) << c.home.value_or("-");
    // Agent names are matched with case, so "Claude" has no root.
    EXPECT_EQ(agent_session_root("Claude"), std::nullopt);
  }

  // Without any home the check answers false even though CODEX_HOME holds the session.
  write_records(codex_root() / ("rollout-" + std::string(kId) + ".jsonl"),
                {codex_meta(std::string(kId))});
  // Finding the session first proves that the file is in place, so the later false can only come
  // from the missing HOME.
  EXPECT_TRUE(agent_session_exists("codex", "/", kId));
  environment.unset("HOME");
  EXPECT_FALSE(agent_session_exists("codex", "/", kId));
}

TEST_F(AgentSessionFiles, CodexIdentifierFromTheNameOrTheFirstRecords) {
  const std::string other = "11111111-2222-3333-4444-555555555555";
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::optional<std::string> id;
  };
  // A value that is no string is passed over (7, then "second"), and a top-level "id" beats the
  // payload's "session_id". A line that is not JSON ends the search, and a fifth record is too
  // late to count. The last stem has 39 bytes, so its 36-byte tail starts at offset 3, on the
  // second byte of "é".
  const std::vector<Case> cases{
      // The name decides; the records are not consulted.
      {"rollout-2025-01-01T10-00-00-" + std::string(kId), {R"({"payload":{"id":"x"}})"},
       std::string(kId)},
      {"notes", {R"({"type":"x"})", R"({"sessionId":"from-line-2"})"}, "from-line-2"},
      {"notes", {R"({"payload":{"id":7}})", R"({"id":"second"})"}, "second"},
      {"notes", {R"({"payload":{"session_id":"s"},"id":"i"})"}, "i"},
      {"notes", {R"({"type":"x"})", "not json", R"({"id":"third"})"}, std::nullopt},
      {"notes", {"{}", "{}", "{}", "{}", R"({"id":"fifth"})"}, std::nullopt},
      // The last 36 bytes of the stem start inside "é": the records decide.
      {"ab\xC3\xA9" + other.substr(1), {R"({"id":"from-records"})"}, "from-records"},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& line : c.lines) text += line + "\n";
    const auto path = dir / "case" / (c.name + ".jsonl");
    write_file(path, text);
    EXPECT_EQ(agent_session_id_for_path(path), c.id) << c.name << " " << c.lines.front();
    fs::remove(path);
  }
}

TEST_F(AgentSessionFiles, FirstLinesLongerThanTheFileLimitAreUnreadable) {
  // The only identifier sits in a 9 MiB first line: nothing is read into memory whole.
  const std::string padding(9 * 1024 * 1024, 'x');
  const auto path = dir / "big/notes.jsonl";
  // The payload stands behind the padding and would give "abc" and a sub-agent if the line were
  // parsed, so both negative answers show that it was not.
  write_file(path, R"({"pad":")" + padding + R"(","payload":{"id":"abc","source":{"subagent":null}}})" + "\n");
  EXPECT_EQ(agent_session_id_for_path(path), std::nullopt);
  EXPECT_FALSE(is_codex_subagent_session(path));
}

// The root is depth 0. Files in "a/b/c/d" are still collected, those in "e" one level further down
// are not. The extension must be exactly ".jsonl", which leaves out readme.txt and upper.JSONL.
TEST_F(AgentSessionFiles, WalkGoesFourLevelsDeepAndFollowsNoLinks) {
  const auto depth4 = claude_root() / "a/b/c/d/four.jsonl";
  const auto depth5 = claude_root() / "a/b/c/d/e/five.jsonl";
  write_file(depth4, "{}\n");
  write_file(depth5, "{}\n");
  write_file(dir / "outside/linked.jsonl", "{}\n");
  write_file(dir / "outside-dir/indir.jsonl", "{}\n");
  fs::create_symlink(dir / "outside/linked.jsonl", claude_root() / "linked.jsonl");
  fs::create_directory_symlink(dir / "outside-dir", claude_root() / "linkdir");
  write_file(claude_root() / "x/readme.txt", "");
  write_file(claude_root() / "x/upper.JSONL", "{}\n");

  std::vector<fs::path> files;
  collect_agent_session_files_at_depth(claude_root(), files, 0);
  EXPECT_EQ(files, std::vector<fs::path>{depth4});
  // The existence check and the path lookup must keep the same depth and link rules as the
  // collecting walk.
  for (const std::string id : {"four", "five", "linked", "indir"}) {
    EXPECT_EQ(agent_session_exists("claude", "/", id), id == "four") << id;
    EXPECT_EQ(find_agent_session_path_at_depth(claude_root(), "claude", id, 0).has_value(),
              id == "four")
        << id;
  }
}

TEST_F(AgentSessionFiles, WalkStopsAt2048Files) {
  for (int i = 0; i < 2100; ++i) {
    // Two folders of 1050 files each: neither reaches 2048 alone, so the limit has to be counted
    // over the whole walk.
    write_file(claude_root() / (i % 2 ? "odd" : "even") / (std::to_string(i) + ".jsonl"), "");
  }
  std::vector<fs::path> files;
  collect_agent_session_files_at_depth(claude_root(), files, 0);
  EXPECT_EQ(files.size(), 2048U);
  // Sorting brings equal paths together; without this check, files collected twice could also make
  // up the 2048.
  std::ranges::sort(files);
  EXPECT_EQ(std::ranges::adjacent_find(files), files.end());
}

TEST_F(AgentSessionFiles, WholeFileReadsStopAt8MiBOfUtf8) {
  struct Case {
    std::string name;
    std::string bytes;
    bool read;
  };
  // 8,388,608 bytes are still read and one more is refused. Bytes that are not UTF-8 make the read
  // fail instead of being replaced, and an empty file gives an empty text, not nullopt.
  const std::vector<Case> cases{
      {"limit", std::string(8 * 1024 * 1024, 'a'), true},
      {"over", std::string(8 * 1024 * 1024 + 1, 'a'), false},
      {"nine", std::string(9'000'000, 'a'), false},
      {"latin1", "caf\xE9\n", false},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    const auto path = dir / (c.name + ".jsonl");
    write_file(path, c.bytes);
    const auto text = read_agent_session_file(path);
    EXPECT_EQ(text.has_value(), c.read) << c.name;
    if (text) {
      EXPECT_EQ(*text, c.bytes) << c.name;
    }
  }
  EXPECT_EQ(read_agent_session_file(dir / "missing.jsonl"), std::nullopt);
  EXPECT_EQ(read_agent_session_file(dir.path()), std::nullopt);
}

TEST_F(AgentSessionFiles, ExistenceIsExactWhileTheLookupIgnoresCase) {
  const std::string lower = "abcdef01-2345-6789-abcd-ef0123456789";
  std::string upper = lower;
  std::ranges::transform(upper, upper.begin(), [](char c) { return std::toupper(c); });
  write_records(claude_root() / "-work" / (lower + ".jsonl"), {claude_user("hi")});
  write_records(codex_root() / "2025/01/01" / ("rollout-" + lower + ".jsonl"),
                {codex_meta(lower)});
  write_records(codex_root() / "2025/01/02/plain.jsonl", {codex_meta("by-record")});
  for (const std::string agent : {"claude", "codex"}) {
    EXPECT_TRUE(agent_session_exists(agent, "/", lower)) << agent;
    EXPECT_FALSE(agent_session_exists(agent, "/", upper)) << agent;
    // The upper-case identifier that the existence check has just refused still leads the lookup
    // to the lower-case file.
    const auto found = find_agent_session_path_at_depth(*agent_session_root(agent), agent, upper, 0);
    ASSERT_TRUE(found) << agent;
    EXPECT_NE(found->filename().string().find(lower), std::string::npos) << agent;
  }
  EXPECT_TRUE(agent_session_exists("codex", "/", "by-record"));
  EXPECT_FALSE(agent_session_exists("gemini", "/", lower));

  const auto call = [&](const std::string& agent, const std::string& id) {
    return app.call("query_agent_session_exists",
                    {{"agent", agent}, {"cwd", "/anywhere"}, {"sessionId", id}});
  };
  EXPECT_EQ(call("claude", lower), Json(true));
  EXPECT_EQ(call("claude", upper), Json(false));
  // Without a sessionId the call itself fails, unlike an unknown session, which is a successful
  // answer holding false.
  EXPECT_FALSE(app.call("query_agent_session_exists", {{"agent", "claude"}, {"cwd", "/"}}));
}

TEST_F(AgentSessionFiles, IdentifiersOutsideTheResumeRuleNeverMatch) {
  // Files that would match if the identifier were not checked first.
  write_records(claude_root() / "p/a.b.jsonl", {claude_user("hi")});
  // These file names carry no identifier of their own, so the one in the record is what would
  // match.
  write_records(codex_root() / "long.jsonl", {{{"id", std::string(257, 'a')}}});
  write_records(codex_root() / "empty.jsonl", {{{"id", ""}}});
  EXPECT_FALSE(agent_session_exists("claude", "/", "a.b"));
  EXPECT_FALSE(agent_session_exists("codex", "/", std::string(257, 'a')));
  EXPECT_FALSE(agent_session_exists("codex", "/", ""));
  // The longest identifier the rule allows is found.
  write_records(codex_root() / "longest.jsonl", {{{"id", std::string(256, 'b')}}});
  EXPECT_TRUE(agent_session_exists("codex", "/", std::string(256, 'b')));
}

TEST_F(AgentSessionFiles, AStrayFileWithoutIdentifierDoesNotHideLaterSessions) {
  const std::string wanted = "22222222-3333-4444-5555-666666666666";
  write_records(codex_root() / "day/notes.jsonl", {{{"type", "note"}}});
  write_records(codex_root() / "day/later.jsonl", {codex_meta(wanted)});
  // The listing gives the stray file first.
  const DirectoryLister stray_first = [](const fs::path& directory) {
    auto entries = list_directory(directory);
    if (entries) {
      std::ranges::sort(*entries, [](const DirectoryEntry& a, const DirectoryEntry& b) {
        // Comparing the two booleans with ">" puts the entry named notes.jsonl ahead and treats
        // the others as equal.
        return (a.path.filename() == "notes.jsonl") > (b.path.filename() == "notes.jsonl");
      });
    }
    return entries;
  };
  const auto found = find_agent_session_path_at_depth(codex_root(), "codex", wanted, 0, stray_first);
  EXPECT_EQ(found, codex_root() / "day/later.jsonl");
  // The same session must be found through the default listing too, whatever order that gives.
  EXPECT_TRUE(agent_session_exists("codex", "/", wanted));
}

}  // namespace
}  // namespace quorvanta::terminal
