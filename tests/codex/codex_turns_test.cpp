#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codex/codex_session_fixture.hpp"
#include "codex/codex_turns.hpp"
#include "support/own_process.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::codex::test {
namespace {

// Request IDs come from one counter per process. CTest runs every test in a
// process of its own; when several tests of this file share one, every test
// but the one that checks the counter's start asks it for its next value.
bool request_ids_used = false;

// Takes one ID off the counter and returns the one after it, which the next request will carry: if
// the counter gives 10 here, the result is 11. This holds as long as nothing else asks for an ID
// before the test's first request. Setting request_ids_used makes the test of the counter's start
// skip itself when it runs later in the same process.
std::uint64_t next_id_base() {
  request_ids_used = true;
  return codex::next_request_id() + 1;
}

std::string id_text(std::uint64_t id) { return std::to_string(id); }

class CodexTurns : public CodexSessionFixture {
 protected:
  // A session "s" on thread thr-1 whose app-server expects these lines after
  // the handshake, then says "test/read".
  void start_expecting(const std::vector<std::string>& reads, const std::string& name = "agent",
                       const std::string& session = "s") {
    // The script is the handshake, one "read" step for each expected line, and then "test/read".
    // That message stands behind the reads, so its arrival tells a test that the app-server got
    // past them. The closing "drain" keeps the app-server from exiting there;
    // SessionsThatAreNotRunning leaves it out to get one that does exit.
    auto lines = handshake();
    for (const auto& line : reads) lines.push_back("read " + line);
    lines.push_back(R"(write {"method":"test/read"})");
    lines.push_back("drain");
    // A failed ASSERT leaves just this helper, not the test that called it, so the test goes on
    // and later checks may fail as a consequence.
    ASSERT_EQ(start_codex(session, codex(name, lines)), Json(nullptr));
  }

  // Fills in the session ID on its own copy, so callers pass arguments without one. It fits only
  // tests whose session is named "s".
  commands::Answer turn(Json arguments) {
    arguments["sessionId"] = "s";
    return app.call("send_codex_turn", std::move(arguments));
  }
};

// The nine turns take offsets 0 to 8, the steer 9, the interrupt 10, the skills refresh 11 and the
// rate limit refresh 12; with a base of 11 the interrupt is written with ID 21. The two answers to
// requests of the app-server stand between 10 and 11 and use up no offset, because they carry the
// ID of the request they answer. A call added in the middle shifts the offsets after it.
TEST_F(CodexTurns, EveryOperationWritesItsLine) {
  // Asked for before the session starts, yet the first turn gets exactly this ID: starting a
  // session takes nothing from the counter.
  const auto id = next_id_base();
  // Spells a request as text with its members in alphabetical order; the params below keep to that
  // order too.
  const auto line = [&](std::uint64_t offset, const std::string& method, const std::string& params) {
    return R"({"id":)" + id_text(id + offset) + R"(,"method":")" + method + R"(","params":)" +
           params + "}";
  };
  // In a raw string the backslashes are part of the JSON text. In `text` below they belong to C++
  // and leave plain quotes in the value, so this is the escaped form of the same words.
  const std::string text_input = R"([{"text":"hi \"you\"","type":"text"}])";
  // A skill comes first in the input, ahead of text or images, and an empty text adds no item, so
  // the turn at offset 8 sends an empty input. A collaboration mode without a model sends just
  // developer_instructions in its settings; with a model and an effort, both are repeated there
  // beside their places at the top level.
  start_expecting({
      line(0, "turn/start", R"({"input":)" + text_input + R"(,"threadId":"thr-1"})"),
      line(1, "turn/start",
           R"({"input":)" + text_input + R"(,"sandboxPolicy":{"type":"workspaceWrite"},"threadId":"thr-1"})"),
      line(2, "turn/start",
           R"({"input":)" + text_input + R"(,"sandboxPolicy":{"type":"workspaceWrite"},"threadId":"thr-1"})"),
      line(3, "turn/start",
           R"({"input":)" + text_input + R"(,"sandboxPolicy":{"type":"readOnly"},"threadId":"thr-1"})"),
      line(4, "turn/start",
           R"({"approvalPolicy":"never","collaborationMode":{"mode":"plan","settings":{"developer_instructions":null}},"input":)" +
               text_input + R"(,"sandboxPolicy":{"type":"dangerFullAccess"},"threadId":"thr-1"})"),
      line(5, "turn/start",
           R"({"collaborationMode":{"mode":"pair","settings":{"developer_instructions":null,"model":"gpt-5","reasoning_effort":"high"}},"effort":"high","input":)" +
               text_input + R"(,"model":"gpt-5","threadId":"thr-1"})"),
      line(6, "turn/start",
           R"({"input":[{"name":"lint","path":"/s/lint","type":"skill"},{"path":"/a.png","type":"localImage"},{"path":"/b.png","type":"localImage"}],"threadId":"thr-1"})"),
      line(7, "turn/start", R"({"input":)" + text_input + R"(,"threadId":"thr-1"})"),
      line(8, "turn/start", R"({"input":[],"threadId":"thr-1"})"),
      line(9, "turn/steer",
           R"({"expectedTurnId":"t-1","input":[{"name":"n","path":"p","type":"skill"},{"text":"more","type":"text"}],"threadId":"thr-1"})"),
      line(10, "turn/interrupt", R"({"threadId":"thr-1","turnId":"t-1"})"),
      R"({"id":"7","result":{"decision":"accept"}})",
      R"({"id":7,"result":null})",
      line(11, "skills/list", R"({"cwds":[)" + Json(cwd().string()).dump() + R"(],"forceReload":true})"),
      line(12, "account/rateLimits/read", "null"),
  });
  const std::string text = "hi \"you\"";
  // Each entry matches the script line at the same offset. Of the three sandbox spellings only
  // "readOnly" gives a read-only policy; "read-only" and "ReadOnly" end up as workspaceWrite, and
  // a turn without the option sends no policy. Options may also come as an array read by position,
  // where six nulls mean that none is set. The unknown keys "extra" and "Model" are dropped
  // without an error.
  const std::vector<Json> turns = {
      {{"text", text}, {"imagePaths", Json::array()}},
      {{"text", text}, {"imagePaths", Json::array()}, {"options", {{"sandboxPolicy", "read-only"}}}},
      {{"text", text}, {"imagePaths", Json::array()}, {"options", {{"sandboxPolicy", "ReadOnly"}}}},
      {{"text", text}, {"imagePaths", Json::array()}, {"options", {{"sandboxPolicy", "readOnly"}}}},
      {{"text", text},
       {"imagePaths", Json::array()},
       {"options",
        {{"collaborationMode", "plan"}, {"approvalPolicy", "never"}, {"sandboxPolicy", "dangerFullAccess"}}}},
      {{"text", text},
       {"imagePaths", Json::array()},
       {"options", {{"model", "gpt-5"}, {"effort", "high"}, {"collaborationMode", "pair"}}}},
      {{"text", ""},
       {"imagePaths", {"/a.png", "/b.png"}},
       {"options", {{"skill", {{"name", "lint"}, {"path", "/s/lint"}, {"extra", 1}}}}}},
      {{"text", text},
       {"imagePaths", Json::array()},
       {"options", Json::parse("[null,null,null,null,null,null]")}},
      {{"text", ""}, {"imagePaths", Json::array()}, {"options", {{"Model", "gpt-5"}}}},
  };
  for (const auto& arguments : turns) {
    EXPECT_EQ(turn(arguments), Json(nullptr)) << arguments.dump();
  }
  // The skill is a two-element array here, not an object: it is read by position as name "n" and
  // path "p".
  EXPECT_EQ(app.call("steer_codex_turn", {{"sessionId", "s"},
                                          {"turnId", "t-1"},
                                          {"text", "more"},
                                          {"imagePaths", Json::array()},
                                          {"skill", {"n", "p"}}}),
            Json(nullptr));
  EXPECT_EQ(app.call("interrupt_codex_turn", {{"sessionId", "s"}, {"turnId", "t-1"}}), Json(nullptr));
  // The ID is written with the JSON type it is given in, so "7" and 7 stay different. A null
  // result is passed on as null; leaving the key out is an error, as ArgumentsTheFrameRefuses
  // shows.
  EXPECT_EQ(app.call("respond_codex_request",
                     {{"sessionId", "s"}, {"requestId", "7"}, {"result", {{"decision", "accept"}}}}),
            Json(nullptr));
  EXPECT_EQ(app.call("respond_codex_request",
                     {{"sessionId", "s"}, {"requestId", 7}, {"result", nullptr}}),
            Json(nullptr));
  EXPECT_EQ(app.call("refresh_codex_skills", {{"sessionId", "s"}}), Json(nullptr));
  EXPECT_EQ(app.call("refresh_codex_rate_limits", {{"sessionId", "s"}}), Json(nullptr));
  expect_played("s", "agent", "test/read");
}

// No session is started, and still the answers name the bad argument rather than a session that is
// not running: arguments are decoded before the session is looked up.
TEST_F(CodexTurns, ArgumentsTheFrameRefuses) {
  struct Case {
    std::string command;
    Json arguments;
    std::string answer;
  };
  // An array in place of a struct must have exactly as many elements as the struct has fields, and
  // the two ways to miss that read differently: five options report the length and the struct,
  // seven report too many elements. Missing fields are reported in order, so an empty skill names
  // `name`, and one that has a name names `path`.
  const std::vector<Case> cases = {
      {"send_codex_turn",
       {{"text", "x"}, {"imagePaths", Json::array()}, {"options", Json::parse("[null,null,null,null,null]")}},
       "invalid args `options` for command `send_codex_turn`: invalid length 5, expected struct "
       "CodexTurnOptions with 6 elements"},
      {"send_codex_turn",
       {{"text", "x"}, {"imagePaths", Json::array()}, {"options", Json::parse("[null,null,null,null,null,null,null]")}},
       "invalid args `options` for command `send_codex_turn`: invalid length 7, expected fewer "
       "elements in array"},
      {"send_codex_turn",
       {{"text", "x"}, {"imagePaths", Json::array()}, {"options", {{"model", 5}}}},
       "invalid args `options` for command `send_codex_turn`: invalid type: integer `5`, expected "
       "a string"},
      {"send_codex_turn",
       {{"text", "x"}, {"imagePaths", Json::array()}, {"options", "plan"}},
       "invalid args `options` for command `send_codex_turn`: invalid type: string \"plan\", "
       "expected struct CodexTurnOptions"},
      {"send_codex_turn",
       {{"text", "x"}, {"imagePaths", Json::array()}, {"options", {{"skill", "lint"}}}},
       "invalid args `options` for command `send_codex_turn`: invalid type: string \"lint\", "
       "expected struct CodexSkillSelection"},
      {"send_codex_turn", {{"text", "x"}},
       "invalid args `imagePaths` for command `send_codex_turn`: command send_codex_turn missing "
       "required key imagePaths"},
      {"steer_codex_turn",
       {{"turnId", "t"}, {"text", "x"}, {"imagePaths", Json::array()}, {"skill", {{"name", "n"}}}},
       "invalid args `skill` for command `steer_codex_turn`: missing field `path`"},
      {"steer_codex_turn",
       {{"turnId", "t"}, {"text", "x"}, {"imagePaths", Json::array()}, {"skill", Json::object()}},
       "invalid args `skill` for command `steer_codex_turn`: missing field `name`"},
      {"steer_codex_turn",
       {{"turnId", "t"}, {"text", "x"}, {"imagePaths", Json::array()}, {"skill", {"n"}}},
       "invalid args `skill` for command `steer_codex_turn`: invalid length 1, expected struct "
       "CodexSkillSelection with 2 elements"},
      {"respond_codex_request", {{"requestId", 1}},
       "invalid args `result` for command `respond_codex_request`: command respond_codex_request "
       "missing required key result"},
  };
  for (const auto& c : cases) {
    Json arguments = c.arguments;
    arguments["sessionId"] = "s";
    EXPECT_EQ(failure_text(app.call(c.command, arguments)), c.answer) << arguments.dump();
  }
}

TEST_F(CodexTurns, SessionsThatAreNotRunning) {
  // If the counter gives 10 here, id is 11. The interrupt whose write fails takes 11, so the
  // counter has to give 12 at the end. The calls refused because no session is running must not
  // take any.
  const auto id = next_id_base();
  auto lines = handshake();
  lines.push_back(R"(write {"method":"test/read"})");  // then the app-server exits
  ASSERT_EQ(start_codex("s", codex("agent", lines)), Json(nullptr));
  expect_played("s", "agent", "test/read");
  const int pid = stand_in_pid("agent");
  // Without this wait the write below could still land in the open pipe and succeed instead of
  // failing with a broken pipe.
  ASSERT_TRUE(eventually([&] { return !process_running(pid); }));

  // The session stays listed; what is written to it fails.
  EXPECT_EQ(active_sessions().size(), 1u);
  EXPECT_EQ(failure_text(app.call("interrupt_codex_turn", {{"sessionId", "s"}, {"turnId", "t"}})),
            "failed to encode Codex request: Broken pipe (os error 32)");
  const std::vector<std::pair<std::string, Json>> calls = {
      {"send_codex_turn", {{"text", "x"}, {"imagePaths", Json::array()}}},
      {"steer_codex_turn", {{"turnId", "t"}, {"text", "x"}, {"imagePaths", Json::array()}}},
      {"interrupt_codex_turn", {{"turnId", "t"}}},
      {"respond_codex_request", {{"requestId", 1}, {"result", nullptr}}},
      {"refresh_codex_skills", Json::object()},
      {"refresh_codex_rate_limits", Json::object()},
  };
  // "unknown" goes first, while "s" is still listed. In the second round "s" has been stopped, so
  // the calls meet both a session that never existed and one that is gone.
  for (const auto& session : {"unknown", "s"}) {
    // The loop variable is a plain C string; comparing it without std::string would compare
    // addresses.
    if (std::string(session) == "s") {
      // Stopping an app-server that already exited succeeds and unlists it.
      EXPECT_EQ(app.call("stop_codex_session", {{"sessionId", "s"}}), Json(nullptr));
      EXPECT_FALSE(process_exists(pid));
      EXPECT_EQ(active_sessions(), Json::array());
    }
    // Stopping a session that is not there is no error: for "unknown" this is the first stop, for
    // "s" the second.
    EXPECT_EQ(app.call("stop_codex_session", {{"sessionId", session}}), Json(nullptr));
    for (auto [command, arguments] : calls) {
      arguments["sessionId"] = session;
      EXPECT_EQ(failure_text(app.call(command, arguments)), "Codex session is not running")
          << command << " " << session;
    }
  }
  // Requests whose write failed used up their IDs.
  EXPECT_EQ(codex::next_request_id(), id + 1);
}

TEST_F(CodexTurns, RefreshesOfAMissingCapabilitySendNothing) {
  // The script expects one read although two refreshes follow. The rate limit request carries the
  // base ID itself, so the skills refresh before it neither writes a line nor uses up an ID, and
  // still answers null.
  const auto id = next_id_base();
  std::vector<std::string> reads = {
      R"({"id":)" + id_text(id) + R"(,"method":"account/rateLimits/read","params":null})"};
  auto lines = handshake();
  // Keeps the first nine lines of the handshake. The position depends on the order of handshake(),
  // so a step added or moved there has to be matched here.
  lines.erase(lines.begin() + 9, lines.end());  // the start asks for no skills either
  for (const auto& line : reads) lines.push_back("read " + line);
  lines.push_back(R"(write {"method":"test/read"})");
  lines.push_back("drain");
  const std::string executable = codex_of_its_own("agent", lines);
  wait_for_earlier_sessions_to_end();
  // Has to be recorded before the start, which already leaves out its skills request because of
  // it. The record is made for the path of this executable, so that path must not be shared with
  // tests that expect skills.
  tool_compatibility::record_agent_capability("codex", executable, "codex_skills", "unsupported",
                                              "not here");
  ASSERT_EQ(start_codex("s", executable), Json(nullptr));
  EXPECT_EQ(app.call("refresh_codex_skills", {{"sessionId", "s"}}), Json(nullptr));
  EXPECT_EQ(app.call("refresh_codex_rate_limits", {{"sessionId", "s"}}), Json(nullptr));
  expect_played("s", "agent", "test/read");
}

TEST_F(CodexTurns, RequestIdsStartAtTenAndAreSharedBySessions) {
  // The identifiers count from ten once per process.
  if (request_ids_used) GTEST_SKIP() << ::quorvanta::testing::kNeedsItsOwnProcess;
  // Both sessions start before the first call, and each then gets one interrupt. Counters kept per
  // session would give 10 to both; the shared one gives 10 to "s" and 11 to "t".
  start_expecting({R"({"id":10,"method":"turn/interrupt","params":{"threadId":"thr-1","turnId":"a"}})"},
                  "first", "s");
  start_expecting({R"({"id":11,"method":"turn/interrupt","params":{"threadId":"thr-1","turnId":"b"}})"},
                  "second", "t");
  EXPECT_EQ(app.call("interrupt_codex_turn", {{"sessionId", "s"}, {"turnId", "a"}}), Json(nullptr));
  EXPECT_EQ(app.call("interrupt_codex_turn", {{"sessionId", "t"}, {"turnId", "b"}}), Json(nullptr));
  expect_played("s", "first", "test/read");
  expect_played("t", "second", "test/read");
}

TEST_F(CodexTurns, MessagesOfTheAppServerBecomeEvents) {
  auto lines = handshake();
  // Thirteen lines are written and nine become events. The empty line, the text that is no JSON,
  // the result with an empty data list and the empty result make none, and none of them stops the
  // lines after it from being read.
  const std::vector<std::string> written = {
      R"({"id":"req-1","method":"item/commandExecution/requestApproval","params":{"threadId":"thr-9","turnId":"t-1","itemId":"i-1","command":"ls"}})",
      R"({"id":7,"method":"item/fileChange/requestApproval","params":{"turnId":"t-1","itemId":"i-2"}})",
      R"({"method":"turn/started","params":{"turn":{"id":"t-2"}}})",
      R"({"method":"item/agentMessage/delta","params":{"delta":"Hel","text":"Hello","itemId":"i-3"}})",
      "",
      "  not json",
      R"({"method":"thread/closed"})",
      R"({"id":12,"error":{"code":-32600,"message":"turn not found"}})",
      R"({"id":13,"result":{"data":[{"cwd":"w","skills":[]}]}})",
      R"({"id":14,"result":{"primary":{"usedPercent":1}}})",
      R"({"id":15,"result":{"data":[]}})",
      R"({"id":16,"result":{}})",
      R"({"method":"test/written"})",
  };
  for (const auto& line : written) lines.push_back("write " + line);
  ASSERT_EQ(start_codex("s", codex("agent", lines)), Json(nullptr));
  expect_played("s", "agent", "test/written");

  auto events = codex_events("s");
  // Four events of the start, the eight in `expected` and "test/written". It is an ASSERT because
  // the erase and the indexing below need that many elements.
  ASSERT_EQ(events.size(), 4u + 9u);
  events.erase(events.begin(), events.begin() + 4);  // those of the start
  const auto event = [](const char* kind, Json thread, Json turn, Json item, Json text,
                        Json request_id, Json request_method, Json data) {
    return Json({{"sessionId", "s"}, {"kind", kind}, {"threadId", thread}, {"turnId", turn},
                 {"itemId", item}, {"text", text}, {"requestId", request_id},
                 {"requestMethod", request_method}, {"data", data}});
  };
  // The thread is the one in params if given ("thr-9"), otherwise the session's own "thr-1". The
  // turn comes from turnId or from the id inside `turn`, and the text prefers `delta` to `text`. A
  // request ID is set where a line has both an ID and a method, so the error with ID 12 shows
  // none. A result has no method, and its kind follows from its content: a data list with a skills
  // entry becomes skills/list, `primary` becomes account/rateLimits/read.
  const Json expected[] = {
      event("item/commandExecution/requestApproval", "thr-9", "t-1", "i-1", nullptr, "req-1",
            "item/commandExecution/requestApproval",
            {{"threadId", "thr-9"}, {"turnId", "t-1"}, {"itemId", "i-1"}, {"command", "ls"}}),
      event("item/fileChange/requestApproval", "thr-1", "t-1", "i-2", nullptr, 7,
            "item/fileChange/requestApproval", {{"turnId", "t-1"}, {"itemId", "i-2"}}),
      event("turn/started", "thr-1", "t-2", nullptr, nullptr, nullptr, "turn/started",
            {{"turn", {{"id", "t-2"}}}}),
      event("item/agentMessage/delta", "thr-1", nullptr, "i-3", "Hel", nullptr,
            "item/agentMessage/delta", {{"delta", "Hel"}, {"text", "Hello"}, {"itemId", "i-3"}}),
      event("thread/closed", "thr-1", nullptr, nullptr, nullptr, nullptr, "thread/closed", nullptr),
      event("rpc/error", "thr-1", nullptr, nullptr, "turn not found", nullptr, nullptr,
            {{"code", -32600}, {"message", "turn not found"}}),
      event("skills/list", "thr-1", nullptr, nullptr, nullptr, nullptr, nullptr,
            Json::parse(R"({"data":[{"cwd":"w","skills":[]}]})")),
      event("account/rateLimits/read", "thr-1", nullptr, nullptr, nullptr, nullptr, nullptr,
            {{"primary", {{"usedPercent", 1}}}}),
  };
  // The dumped text is compared, so the way a value is written counts too.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(events[i].dump(), expected[i].dump()) << i;
  }
  EXPECT_EQ(events.back()["kind"], "test/written");
}

}  // namespace
}  // namespace quorvanta::codex::test
