#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "claude/bridge_test_support.hpp"
#include "claude/claude_session_fixture.hpp"
#include "claude/private_socket.hpp"
#include "claude/permission_prompt_role.hpp"
#include "process_environment/process_environment.hpp"
#include "tool_compatibility/observations.hpp"
#include "support/process_scopes.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::claude::test {
namespace {

using namespace std::chrono_literals;

// A zombie keeps its /proc entry until its parent reaps it, so false means that the process has
// ended and has been reaped too.
bool process_exists(int pid) { return fs::exists("/proc/" + std::to_string(pid)); }

using quorvanta::testing::process_running;

// Lists the direct entries, subfolders included. The iterator throws when the directory is
// missing, so the folder itself must exist even where the tests expect it to be empty.
std::vector<fs::path> files_in(const fs::path& directory) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path());
  return files;
}

using ClaudeSessionStart = ClaudeSessionFixture;

// The model catalog Claude Code keeps in its configuration folder, listing `model`.
void write_model_catalog(const fs::path& home, const std::string& model) {
  fs::create_directories(home / ".claude/cache/model-catalog");
  // The innermost double braces make one object and the pair around them makes `models` an array
  // holding it. With one pair less the initializer list would turn `models` into a plain object.
  const Json catalog = {{"fetchedAt", 1},
                        {"catalog", {{"surface", "cc"}, {"config", {{"models", {{{"id", model}}}}}}}}};
  testing::write_file(home / ".claude/cache/model-catalog/cc.json", catalog.dump());
}

// Each case spoils one argument of a start that would otherwise work, so the message can only come
// from that argument. The messages are compared whole because they are the answer the caller gets.
TEST_F(ClaudeSessionStart, RefusalsStartNothing) {
  const std::string agent_path = agent("agent", {"drain"});
  testing::write_file(dir / "a-file", "x");
  write_model_catalog(dir / "home", "claude-listed-1");
  struct Case {
    Json arguments;
    std::string answer;
  };
  // The values sit close to what is accepted: 129 characters is one more than the 128 that the
  // next test starts with, and "Auto" begins with a capital. A leading "-" would look like an
  // option on the command line, and "../x" would lead out of the folder where a conversation is
  // looked up by its ID.
  const std::vector<Case> cases = {
      {{{"sessionId", std::string(129, 'a')}}, "Claude session ID is invalid"},
      {{{"sessionId", "."}}, "Claude session ID is invalid"},
      {{{"sessionId", "a b"}}, "Claude session ID is invalid"},
      {{{"permissionMode", "Auto"}}, "Claude permission mode is invalid"},
      {{{"resumeSessionId", "-x"}}, "Claude resume session ID is invalid"},
      {{{"resumeSessionId", "../x"}}, "Claude resume session ID is invalid"},
      {{{"cwd", (dir / "a-file").string()}},
       "Claude working directory does not exist: " + (dir / "a-file").string()},
      {{{"executablePath", nullptr}}, "Claude Code is disabled or its executable is unavailable"},
      {{{"executablePath", (dir / "missing").string()}},
       "Claude Code is disabled or its executable is unavailable"},
      {{{"model", "-x"}}, "Claude model name is invalid"},
      {{{"model", ""}}, "Claude model name is invalid"},
      {{{"model", "claude-unlisted-2"}},
       "Claude Code does not offer the model claude-unlisted-2; choose one from its model list"},
  };
  for (const auto& c : cases) {
    const auto answer = start("s1", agent_path, c.arguments);
    ASSERT_FALSE(answer) << c.arguments.dump();
    EXPECT_EQ(answer.error(), c.answer);
  }
  EXPECT_EQ(active_sessions(), Json::array());
  EXPECT_TRUE(app.events.events().empty());
  EXPECT_TRUE(files_in(tmp()).empty());
  EXPECT_FALSE(fs::exists(transcript("agent").string() + ".argv"));
}

TEST_F(ClaudeSessionStart, RunsClaudeCodeWithItsArgumentsAndEnvironment) {
  // Set in the surrounding environment to show that it does not leak through: cases without
  // `sessionRecap` expect the variable to be gone, and the case with it expects "1" instead of
  // "inherited".
  environment.set("CLAUDE_CODE_ENABLE_AWAY_SUMMARY", "inherited");
  write_model_catalog(dir / "home", "claude-listed-1");
  struct Case {
    std::string id;
    Json extra;
    // The arguments expected after the fixed ones, in this order: resume first, then model.
    std::vector<std::string> tail;
    // None means that the variable must be absent from the environment, which is different from
    // being empty.
    std::optional<std::string> away_summary;
  };
  const std::vector<Case> cases = {
      {std::string(128, 'A'), {{"resumeSessionId", "conv-9_x"}, {"sessionRecap", true}},
       {"--resume", "conv-9_x"}, "1"},
      {"plain", {{"permissionMode", "plan"}}, {}, std::nullopt},
      {"chosen-model", {{"resumeSessionId", "conv-2"}, {"model", "claude-listed-1"}},
       {"--resume", "conv-2", "--model", "claude-listed-1"}, std::nullopt},
  };
  // Holds a non-ASCII letter, quotes and a line feed. The message must reach Claude Code as one
  // line, so the quotes and the line feed have to arrive escaped while the letter stays as it is.
  const std::string text = "h\u00e9llo \"q\"\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string agent_path =
        agent(c.id, {std::string("read ") + std::string(kRateLimitLine),
                     "read {\"message\":{\"content\":[{\"text\":\"h\u00e9llo \\\"q\\\"\\n\",\"type\":"
                     "\"text\"}],\"role\":\"user\"},\"type\":\"user\"}",
                     "exit 0"});
    ASSERT_TRUE(start(c.id, agent_path, c.extra));
    // The options are accepted but must not show up in the line sent, as the transcript's second
    // `read` has no place for them.
    ASSERT_TRUE(app.call("send_claude_turn", {{"sessionId", c.id}, {"text", text}, {"options", {{"x", 1}}}}));
    // The records and the deleted config file are checked below, so the session has to be over
    // first.
    ASSERT_TRUE(wait_for(c.id, "session/stopped"));

    const auto argv = read_lines(transcript(c.id).string() + ".argv");
    ASSERT_GE(argv.size(), 10u);
    // The config file's name is not known beforehand, so it is taken from its place in the list
    // and put back into the expected one. Counting from 0, "--permission-mode" is 6, its value 7,
    // "--mcp-config" 8 and the path 9. The size check above keeps the index in range.
    const std::string config = argv[9];
    std::vector<std::string> expected = {
        "--print", "--output-format", "stream-json", "--verbose", "--input-format", "stream-json",
        "--permission-mode", c.extra.value("permissionMode", "acceptEdits"), "--mcp-config", config,
        "--permission-prompt-tool", "mcp__quorvanta_permission__approval_prompt", "--allowedTools",
        "mcp__quorvanta_permission__approval_prompt", "--include-partial-messages"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(argv, expected);
    EXPECT_EQ(fs::path(config).parent_path(), tmp());
    EXPECT_FALSE(fs::exists(config));  // deleted when the session ended

    const auto env = read_lines(transcript(c.id).string() + ".env");
    EXPECT_NE(std::ranges::find(env, "PATH=" + process_environment::augmented_path()), env.end());
    std::optional<std::string> away_summary;
    for (const auto& entry : env) {
      // 32 is the length of the name together with its "=", so what remains is the value alone.
      if (entry.starts_with("CLAUDE_CODE_ENABLE_AWAY_SUMMARY=")) away_summary = entry.substr(32);
    }
    EXPECT_EQ(away_summary, c.away_summary);
  }
  app.handle.release_state();  // joins the reader threads: every event is in
  // The stand-in exits 3 and complains on standard error at any other line.
  for (const auto& c : cases) {
    EXPECT_EQ(kinds(c.id), std::vector<std::string>{"session/stopped"}) << events(c.id).back().dump();
  }
}

TEST_F(ClaudeSessionStart, AskedPermissionTravelsThroughTheBridgeAndBack) {
  // The order is part of the test. The rate limits are asked for once at the start and again after
  // the turn's result, so the second `read` of that line stands behind `result`, and the reply
  // written next becomes the `account/rateLimits` event.
  const std::string agent_path = agent(
      "agent",
      {std::string("read ") + std::string(kRateLimitLine),
       R"(read {"message":{"content":[{"text":"go","type":"text"}],"role":"user"},"type":"user"})",
       R"(write {"type":"system","subtype":"init","session_id":"conv-1"})",
       R"(write {"type":"stream_event","event":{"type":"message_start","message":{"role":"assistant"}}})",
       R"(prompt {"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"name":"approval_prompt","arguments":{"tool_name":"Bash","input":{"command":"ls","timeout":5}}}})",
       R"(prompt-reply {"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"behavior\":\"allow\",\"updatedInput\":{\"command\":\"ls -a\",\"timeout\":5}}","type":"text"}]}})",
       R"(write {"type":"result","result":"done"})",
       std::string("read ") + std::string(kRateLimitLine),
       R"(write {"type":"control_response","response":{"request_id":"quorvanta-rate-limits","subtype":"success","response":{"five_hour":3}}})",
       "exit 0"});
  ASSERT_TRUE(start("main", agent_path));
  // Started second but sorted first by its ID, so the listing below cannot pass by keeping the
  // order of starting.
  ASSERT_TRUE(start("a-second", agent("second", {"drain"})));
  // Listed by ID; no conversation is known before Claude Code names one.
  const Json listed = active_sessions();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["runtimeSessionId"], "a-second");
  EXPECT_EQ(listed[1]["runtimeSessionId"], "main");
  EXPECT_EQ(listed[1]["provider"], "claude");
  EXPECT_EQ(listed[1]["cwd"], cwd().string());
  EXPECT_TRUE(listed[1]["agentSessionId"].is_null());
  const std::string pid_file = transcript("agent").string() + ".pid";
  // The file exists for a moment before its text is written, and `std::stoi` throws on an empty
  // string, hence the wait for both.
  ASSERT_TRUE(eventually([&] { return fs::exists(pid_file) && !read_text(pid_file).empty(); }));
  EXPECT_EQ(listed[1]["pid"], std::stoi(read_text(pid_file)));

  ASSERT_TRUE(app.call("send_claude_turn", {{"sessionId", "main"}, {"text", "go"}}));
  ASSERT_TRUE(wait_for("main", "session/started"));
  EXPECT_TRUE(eventually([&] { return active_sessions()[1]["agentSessionId"] == "conv-1"; }));

  const auto request = wait_for("main", "interaction/request");
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["requestMethod"], "can_use_tool");
  EXPECT_EQ((*request)["data"]["tool_name"], "Bash");
  // The answer changes only the command. The transcript expects "timeout":5 in the reply as well,
  // so the fields left out here must be filled in from the tool's own input.
  EXPECT_TRUE(app.call("respond_claude_request",
                       {{"sessionId", "main"},
                        {"requestId", (*request)["requestId"]},
                        {"result", {{"behavior", "allow"}, {"updatedInput", {{"command", "ls -a"}}}}}}));

  ASSERT_TRUE(wait_for("main", "session/stopped"));
  // The output's events in order; the request came from the listener's thread.
  auto output_kinds = kinds("main");
  // `std::erase` returns how many it removed, so this proves that there was exactly one request.
  // It also takes out the one event whose place among the others may vary, which leaves a list
  // with a fixed order.
  EXPECT_EQ(std::erase(output_kinds, "interaction/request"), 1u);
  EXPECT_EQ(output_kinds, (std::vector<std::string>{"session/started", "turn/started",
                                                    "stream/message_start", "turn/completed",
                                                    "account/rateLimits", "session/stopped"}))
      << events("main").back().dump();
  const auto limits = wait_for("main", "account/rateLimits");
  EXPECT_EQ((*limits)["data"], Json({{"five_hour", 3}}));
  EXPECT_EQ((*limits)["conversationId"], "conv-1");
  EXPECT_EQ(wait_for("main", "turn/completed").value()["text"], "done");
  // Only "a-second" is left: a session whose process exits by itself leaves the listing.
  EXPECT_EQ(active_sessions().size(), 1u);
  app.handle.release_state();  // joins the reader threads: a complaint of the stand-in is in
  EXPECT_EQ(std::ranges::count(kinds("main"), "error"), 0) << events("main").back().dump();
}

// Covers the ways a session is ended by request. Starting an ID that is already running replaces
// its process, and an interrupt ends the process as well, so a later turn or a second interrupt is
// refused. Stopping an unknown session is no error, while interrupting one is.
TEST_F(ClaudeSessionStart, RestartStopAndInterruptEndTheProcessQuietly) {
  ASSERT_TRUE(start("s", agent("first", {"drain"})));
  ASSERT_TRUE(eventually([&] { return fs::exists(transcript("first").string() + ".pid"); }));
  const int first = std::stoi(read_text(transcript("first").string() + ".pid"));
  ASSERT_TRUE(start("s", agent("second", {"drain"})));
  EXPECT_FALSE(process_exists(first));  // killed and reaped before the second started
  EXPECT_EQ(active_sessions().size(), 1u);

  // This agent only drains its input and never starts the prompt server, so no bridge connection
  // exists to carry an answer.
  const auto respond = app.call("respond_claude_request",
                                {{"sessionId", "s"}, {"requestId", "r"}, {"result", nullptr}});
  EXPECT_EQ(error_text(respond), "Claude permission bridge is not connected");
  EXPECT_EQ(app.call("stop_claude_session", {{"sessionId", "unknown"}}), Json(nullptr));
  EXPECT_EQ(error_text(app.call("interrupt_claude_turn", {{"sessionId", "unknown"}})),
            "Claude turn is not running");
  // No turn was ever sent, yet the interrupt succeeds: a running session is enough.
  EXPECT_EQ(app.call("interrupt_claude_turn", {{"sessionId", "s"}}), Json(nullptr));
  EXPECT_EQ(error_text(app.call("send_claude_turn", {{"sessionId", "s"}, {"text", "x"}})),
            "Claude session is not running");
  EXPECT_EQ(error_text(app.call("interrupt_claude_turn", {{"sessionId", "s"}})),
            "Claude turn is not running");
  EXPECT_EQ(active_sessions(), Json::array());
  EXPECT_TRUE(files_in(tmp()).empty());
  app.handle.release_state();  // joins the reader threads
  // Not even `session/stopped` is sent. That event belongs to a process that exits by itself, not
  // to one that was replaced, stopped or interrupted.
  EXPECT_TRUE(app.events.events().empty());
}

// Sends ten requests in all. The first is answered, the next eight are left pending, and the tenth
// is refused because eight are already waiting. Stopping the session must then release the eight
// with an error instead of leaving their callers blocked.
TEST_F(ClaudeSessionStart, ControlRequestsWaitForTheirOwnReply) {
  // The `read` keeps the ID it finds in place of "$ID" and the `write` sends the same one back,
  // which is how the reply finds its request.
  std::vector<std::string> lines = {
      std::string("read ") + std::string(kRateLimitLine),
      R"(read {"request":{"subtype":"mcp_status"},"request_id":"$ID","type":"control_request"})",
      R"(write {"type":"control_response","response":{"request_id":"$ID","subtype":"success","response":{"mcpServers":[]}}})"};
  for (int i = 0; i < 8; ++i) {
    lines.push_back(R"(read {"request":{"subtype":"mcp_status"},"request_id":"$ID","type":"control_request"})");
  }
  // Reached only after all eight reads have matched. The line comes through as the event
  // `claude/all_read`, which tells the test that every request is on its way and the limit is
  // full.
  lines.push_back(R"(write {"type":"all_read"})");
  lines.push_back("drain");
  ASSERT_TRUE(start("s", agent("agent", lines)));
  const Json body = {{"subtype", "mcp_status"}};

  const auto answered = manager().mcp_request("s", "claude_mcp_status", body);
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, Json({{"mcpServers", Json::array()}}));

  // Each call blocks until it is answered, so each gets a thread of its own. The destructor of
  // such a future waits for its thread, and `waiting` is declared after `body`, so the threads are
  // done before the `body` they refer to goes away.
  std::vector<std::future<std::expected<Json, std::string>>> waiting;
  for (int i = 0; i < 8; ++i) {
    waiting.push_back(std::async(std::launch::async, [&] {
      return manager().mcp_request("s", "claude_mcp_status", body);
    }));
  }
  ASSERT_TRUE(wait_for("s", "claude/all_read"));
  // Refused at once, without being sent. The first request no longer counts, since its reply freed
  // its place.
  EXPECT_EQ(error_text(manager().mcp_request("s", "claude_mcp_status", body)),
            "Another MCP action is still pending. Try again shortly.");

  ASSERT_TRUE(app.call("stop_claude_session", {{"sessionId", "s"}}));
  for (auto& request : waiting) {
    ASSERT_EQ(request.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(error_text(request.get()),
              "Claude session ended while the MCP action was pending. Resume the session and "
              "refresh server status.");
  }
  // The routed reply became no event.
  EXPECT_EQ(kinds("s"), std::vector<std::string>{"claude/all_read"});
}

// Shows what becomes of standard error: the lines are gathered, blank ones are dropped, and the
// rest is sent as a single `error` event after `session/stopped`. It also decides the
// compatibility status noted for the executable.
TEST_F(ClaudeSessionStart, StandardErrorIsReportedOnceTheOutputEnds) {
  struct Case {
    std::vector<std::string> lines;
    std::string status;
    std::optional<std::string> error;
  };
  // The first agent writes only a space and a tab, which count as nothing. The second writes an
  // empty line between two real ones, and the expected text joins those two with a single line
  // feed. Its complaint about an unknown option is what makes the status "unsupported".
  const std::vector<Case> cases = {
      {{"stderr  ", "stderr \t", "exit 0"}, "unverified", std::nullopt},
      {{"stderr error: unknown option '--print'", "stderr ", "stderr second", "exit 1"},
       "unsupported", "error: unknown option '--print'\nsecond"},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Observations are looked up by executable path, so each case needs a script of its own to
    // avoid seeing the other's result.
    const std::string name = "agent" + std::to_string(index++);
    const std::string executable = agent(name, c.lines);
    ASSERT_TRUE(start(name, executable));
    ASSERT_TRUE(wait_for(name, "session/stopped"));
    ASSERT_TRUE(eventually([&] {
      return tool_compatibility::observation("claude", executable, "claude_session").has_value();
    }));
    EXPECT_EQ(tool_compatibility::observation("claude", executable, "claude_session")->status,
              c.status == "unsupported" ? tool_compatibility::CapabilityStatus::Unsupported
                                        : tool_compatibility::CapabilityStatus::Unverified);
    if (c.error) {
      const auto error = wait_for(name, "error");
      ASSERT_TRUE(error);
      EXPECT_EQ((*error)["text"], *c.error);
      EXPECT_EQ(kinds(name), (std::vector<std::string>{"session/stopped", "error"}));
    }
  }
  app.handle.release_state();  // joins the reader threads: every event is in
  // The first case expects no error event, which can be settled only once no reader thread can
  // still add one.
  EXPECT_EQ(kinds("agent0"), std::vector<std::string>{"session/stopped"});
}

// A relative program path counts from the application's folder, where it was
// checked, and not from the session's folder, where Claude Code runs.
TEST_F(ClaudeSessionStart, ARelativeExecutableRunsTheProgramThatWasChecked) {
  const auto executable = fs::path(agent("agent", {"exit 0"}));
  const auto here = fs::current_path();
  // The current folder belongs to the whole process, so it is put back straight after the start,
  // before a failing assertion could leave the test and carry the change into others.
  fs::current_path(executable.parent_path());
  const auto answer = start("s", "./" + executable.filename().string());
  fs::current_path(here);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(wait_for("s", "session/stopped"));
  EXPECT_TRUE(fs::exists(transcript("agent").string() + ".argv"));
}

// The agent leaves a `sleep` behind that would outlive it. Stopping must end that process too,
// close the permission socket and delete the config file.
TEST_F(ClaudeSessionStart, StopEndsTheWholeProcessGroupAndTheBridge) {
  const std::string arguments[] = {"quorvanta", "-v"};
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  // Has to come before the start, because the log read at the end must cover the session's
  // commands.
  app_diagnostics::initialize(dir / "config", arguments);
  ASSERT_TRUE(start("s", agent("agent", {std::string("read ") + std::string(kRateLimitLine),
                                         "background 1000", "drain"})));
  const std::string background = transcript("agent").string() + ".background";
  ASSERT_TRUE(eventually([&] { return fs::exists(background) && !read_text(background).empty(); }));
  const int sleeper = std::stoi(read_text(background));
  const int agent_pid = std::stoi(read_text(transcript("agent").string() + ".pid"));
  const auto argv = read_lines(transcript("agent").string() + ".argv");
  // Read while the session still runs, since the file is deleted when it ends.
  const Json config = Json::parse(read_text(argv.at(9)));
  const Json& server = config["mcpServers"]["quorvanta_permission"];
  const std::string token = server["env"]["QUORVANTA_PERMISSION_TOKEN"];
  const auto socket = parse_bridge_socket(server["args"][1].get<std::string>());
  ASSERT_TRUE(socket);
  // The process and the socket must be seen alive first, otherwise the checks after the stop would
  // pass even if neither had ever existed.
  EXPECT_TRUE(process_running(sleeper));
  EXPECT_TRUE(test::listening_here(*socket));

  ASSERT_EQ(app.call("stop_claude_session", {{"sessionId", "s"}}), Json(nullptr));
  EXPECT_FALSE(process_exists(agent_pid));  // reaped: no zombie left
  EXPECT_TRUE(eventually([&] { return !process_running(sleeper); }));
  EXPECT_FALSE(test::listening_here(*socket));
  EXPECT_FALSE(fs::exists(argv.at(9)));
  const auto log = read_text(*app_diagnostics::log_file_path());
  EXPECT_NE(log.find("background_command_created"), std::string::npos);
  // The token is the bridge's secret and must stay out of the log. Finding the command's entry
  // first shows that the log was really written, so a missing token means something.
  EXPECT_EQ(log.find(token), std::string::npos);
}

// A resumed start sends the stored messages as one `session/history` event.
TEST_F(ClaudeSessionStart, AResumedStartShowsTheStoredConversationFirst) {
  std::string project = cwd().string();
  // The project's folder is named after the working directory with each "/" turned into "-", so
  // "/tmp/a" is stored under "-tmp-a".
  std::ranges::replace(project, '/', '-');
  fs::create_directories(dir / "home" / ".claude" / "projects" / project);
  testing::write_file(dir / "home" / ".claude" / "projects" / project / "conv-1.jsonl",
                      R"({"type":"user","uuid":"u1","message":{"content":[{"type":"text","text":"hi"}]}})"
                      "\n");
  const Json expected = Json::parse(R"([{"id":"u1","role":"user","text":"hi"}])");

  // Shown even when the start then fails.
  EXPECT_EQ(error_text(start("s", "", {{"resumeSessionId", "conv-1"}, {"executablePath", nullptr}})),
            "Claude Code is disabled or its executable is unavailable");
  ASSERT_TRUE(start("t", agent("agent", {"drain"}), {{"resumeSessionId", "conv-1"}}));
  // A conversation without a stored file is no reason to refuse the start; it only sends no
  // history.
  ASSERT_TRUE(start("u", agent("other", {"drain"}), {{"resumeSessionId", "conv-unknown"}}));
  app.handle.release_state();
  for (const std::string id : {"s", "t"}) {
    const auto shown = events(id);
    ASSERT_EQ(shown.size(), 1u) << id;
    EXPECT_EQ(shown[0]["kind"], "session/history");
    EXPECT_EQ(shown[0]["conversationId"], "conv-1");
    EXPECT_EQ(shown[0]["data"], Json({{"messages", expected}}));
  }
  EXPECT_EQ(events("u"), std::vector<Json>{});
}

}  // namespace
}  // namespace quorvanta::claude::test
