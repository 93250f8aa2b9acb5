/*
 * Plays scripted app-servers against the start of a Codex session and checks both ends: the lines
 * the client sends, and the answer, events, session list and observations that come of them. In a
 * script, a read step holds a line expected from the client and a write step sends one back.
 * Observations are looked up by executable and steer later starts, so a second start of the same
 * executable depends on what the first one learned. Scripts that get through the handshake finish
 * with a test notification, and expect_played waits for it before the events are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "codex/codex_session_fixture.hpp"
#include "process_environment/process_environment.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::codex::test {
namespace {

using namespace std::chrono_literals;
using tool_compatibility::CapabilityStatus;

// Empty when nothing was recorded, so comparing the result with a status fails the test and does
// not dereference a missing observation.
std::optional<CapabilityStatus> observed(const std::string& executable, const std::string& check) {
  const auto found = tool_compatibility::observation("codex", executable, check);
  if (!found) return std::nullopt;
  return found->status;
}

using CodexSessionStart = CodexSessionFixture;

// Each case overrides some arguments of an otherwise complete start. The first one has both a bad
// session ID and a missing directory, and its answer shows that the ID is checked first.
TEST_F(CodexSessionStart, RefusalsStartNothing) {
  const std::string executable = codex("agent", {"drain"});
  // A codex on the PATH is never looked for.
  testing::write_script(dir / "bin" / "codex", "exit 0\n");
  // Put in front of the existing PATH, so a search by name would find this script first.
  environment.set("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  fs::create_directories(dir / "a-directory");
  struct Case {
    Json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {{{"sessionId", std::string(129, 'a')}, {"cwd", "/missing"}}, "Codex session ID is invalid"},
      {{{"sessionId", ""}}, "Codex session ID is invalid"},
      {{{"sessionId", "a.b"}}, "Codex session ID is invalid"},
      {{{"sessionId", "a b"}}, "Codex session ID is invalid"},
      {{{"cwd", (dir / "missing").string()}},
       "Codex working directory does not exist: " + (dir / "missing").string()},
      {{{"executablePath", nullptr}}, "Codex is disabled or its executable is unavailable"},
      {{{"executablePath", (dir / "a-directory").string()}},
       "Codex is disabled or its executable is unavailable"},
  };
  for (const auto& c : cases) {
    const auto answer = start_codex("s1", executable, c.arguments);
    EXPECT_EQ(failure_text(answer), c.answer) << c.arguments.dump();
  }
  // Called directly because start_codex always sets executablePath. Leaving it out gets the same
  // answer as null.
  Json without_path = {{"sessionId", "s1"}, {"cwd", cwd().string()}};
  EXPECT_EQ(failure_text(app.call("start_codex_session", without_path)),
            "Codex is disabled or its executable is unavailable");
  EXPECT_EQ(active_sessions(), Json::array());
  EXPECT_TRUE(app.events.events().empty());
  EXPECT_FALSE(fs::exists(transcript("agent").string() + ".argv"));
}

TEST_F(CodexSessionStart, HandshakeOpensANewThreadAndReportsWhatItLearned) {
  // Request ids run 1, 2, 3, 5, 6. The 4 belongs to the thread/start sent after a failed resume,
  // as ResumeFallsBackToANewThreadWhenTheOldOneIsGone shows.
  std::vector<std::string> lines = {
      "read " + initialize_line(),
      // Neither reaches the interface nor gets an answer.
      R"(write {"method":"account/updated","params":{"early":true}})",
      R"(write {"id":99,"method":"item/commandExecution/requestApproval","params":{}})",
      R"(write {"id":1,"result":{"userAgent":"codex/0.50.0"}})",
      R"(read {"method":"initialized"})",
      R"(read {"id":2,"method":"model/list","params":{"includeHidden":false,"limit":100}})",
      R"(write {"id":2,"result":{"data":[{"id":"gpt-5","displayName":"GPT-5","defaultReasoningEffort":"medium","supportedReasoningEfforts":["low"]}]}})",
      "read " + thread_start_line(3),
      R"(write {"id":3,"result":{"thread":{"id":"thr-1"},"model":"gpt-5"}})",
      R"(read {"id":5,"method":"account/rateLimits/read","params":null})",
      R"(write {"id":5,"result":{"rateLimits":{"primary":{"usedPercent":5}}}})",
      "read " + skills_line(6, false),
      R"(write {"id":6,"result":{"data":[{"cwd":"w","skills":[{"name":"lint","path":"/s/lint"}]}]}})",
      R"(write {"method":"test/handshake-read"})",
      "drain"};
  const std::string executable = codex("agent", lines);
  ASSERT_EQ(start_codex("s", executable), Json(nullptr));
  expect_played("s", "agent", "test/handshake-read");

  EXPECT_EQ(read_lines(transcript("agent").string() + ".argv"),
            (std::vector<std::string>{"app-server", "--stdio"}));
  const auto env = read_lines(transcript("agent").string() + ".env");
  EXPECT_NE(std::ranges::find(env, "PATH=" + process_environment::augmented_path()), env.end());

  const auto events = codex_events("s");
  // Four events from the handshake and the closing notification. The account/updated and the
  // approval request written before the initialize response are not among them.
  ASSERT_EQ(events.size(), 5u);
  // The events do not follow the order of the replies: skills/list is answered last, yet its event
  // comes before thread/started and the rate limits. Only model/list has a null threadId, although
  // its event is raised for the same session.
  const Json expected_start[] = {
      {{"sessionId", "s"}, {"kind", "model/list"}, {"threadId", nullptr}, {"turnId", nullptr},
       {"itemId", nullptr}, {"text", nullptr}, {"requestId", nullptr}, {"requestMethod", nullptr},
       {"data", Json::parse(R"({"data":[{"id":"gpt-5","displayName":"GPT-5","defaultReasoningEffort":"medium","supportedReasoningEfforts":["low"]}]})")}},
      {{"sessionId", "s"}, {"kind", "skills/list"}, {"threadId", "thr-1"}, {"turnId", nullptr},
       {"itemId", nullptr}, {"text", nullptr}, {"requestId", nullptr}, {"requestMethod", nullptr},
       {"data", Json::parse(R"({"data":[{"cwd":"w","skills":[{"name":"lint","path":"/s/lint"}]}]})")}},
      {{"sessionId", "s"}, {"kind", "thread/started"}, {"threadId", "thr-1"}, {"turnId", nullptr},
       {"itemId", nullptr}, {"text", nullptr}, {"requestId", nullptr}, {"requestMethod", nullptr},
       {"data", Json::parse(R"({"thread":{"id":"thr-1"},"model":"gpt-5"})")}},
      {{"sessionId", "s"}, {"kind", "account/rateLimits/read"}, {"threadId", "thr-1"},
       {"turnId", nullptr}, {"itemId", nullptr}, {"text", nullptr}, {"requestId", nullptr},
       {"requestMethod", nullptr},
       {"data", Json::parse(R"({"rateLimits":{"primary":{"usedPercent":5}}})")}},
  };
  for (std::size_t i = 0; i < std::size(expected_start); ++i) {
    EXPECT_EQ(events[i].dump(), expected_start[i].dump()) << i;
  }
  EXPECT_EQ(events[4]["kind"], "test/handshake-read");

  for (const auto* check : {"codex_session", "codex_handshake", "codex_models",
                            "codex_rate_limits", "codex_skills"}) {
    // The steps of one handshake are recorded as separate observations, so a later start can treat
    // each capability on its own.
    EXPECT_EQ(observed(executable, check), CapabilityStatus::Supported) << check;
  }
  const Json listed = active_sessions();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].dump(), Json({{"provider", "codex"},
                                    {"runtimeSessionId", "s"},
                                    {"agentSessionId", "thr-1"},
                                    {"cwd", cwd().string()},
                                    {"pid", stand_in_pid("agent")}})
                                  .dump());
}

// The fallback takes place within one handshake: resuming is request 3, and when that fails,
// opening a new thread is request 4 on the same connection.
TEST_F(CodexSessionStart, ResumeFallsBackToANewThreadWhenTheOldOneIsGone) {
  const std::string resume_line =
      R"(read {"id":3,"method":"thread/resume","params":{"cwd":)" + Json(cwd().string()).dump() +
      R"(,"initialTurnsPage":{"itemsView":"full","limit":120,"sortDirection":"asc"},"threadId":"old-1"}})";
  auto lines = handshake();
  // The step is found by its content. The entry after it is the reply to request 3, so the two
  // assignments below replace a matching pair.
  const auto thread_step = std::ranges::find(lines, "read " + thread_start_line(3));
  ASSERT_NE(thread_step, lines.end());
  *thread_step = resume_line;
  *(thread_step + 1) =
      R"(write {"id":3,"error":{"code":-32600,"message":"no rollout found for thread id old-1"}})";
  // Two past the found step is just behind the replaced pair. The insert may reallocate the
  // vector, so thread_step must not be used after it.
  lines.insert(thread_step + 2, {"read " + thread_start_line(4),
                                 R"(write {"id":4,"result":{"thread":{"id":"thr-2"}}})"});
  lines.push_back(R"(write {"method":"test/handshake-read"})");
  lines.push_back("drain");
  ASSERT_EQ(start_codex("s", codex("agent", lines), {{"resumeThreadId", "old-1"}}), Json(nullptr));
  expect_played("s", "agent", "test/handshake-read");
  // The event is still called thread/resumed although a new thread was opened; its threadId and
  // data come from the answer to request 4.
  EXPECT_EQ(codex_kinds("s"), (std::vector<std::string>{"model/list", "skills/list",
                                                        "thread/resumed", "account/rateLimits/read",
                                                        "test/handshake-read"}));
  const Json resumed = codex_events("s")[2];
  EXPECT_EQ(resumed["threadId"], "thr-2");
  EXPECT_EQ(resumed["data"], Json::parse(R"({"thread":{"id":"thr-2"}})"));
  EXPECT_EQ(active_sessions()[0]["agentSessionId"], "thr-2");
}

TEST_F(CodexSessionStart, FailedHandshakesLeaveNoAppServerBehind) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string answer;
    std::string session_status;
  };
  // Error code -32601, a line that is not JSON and a thread without a string ID are recorded as
  // unsupported. Another error code or an early exit proves nothing about the version and is
  // recorded as unverified.
  const std::vector<Case> cases = {
      {"init-error",
       {"read " + initialize_line(),
        R"(write {"id":1,"error":{"message":"bad client","code":-32600}})", "drain"},
       R"(Codex app-server request failed: {"code":-32600,"message":"bad client"})",
       "unverified"},
      {"init-unknown",
       {"read " + initialize_line(), R"(write {"id":1,"error":{"code":-32601}})", "drain"},
       R"(Codex app-server request failed: {"code":-32601})", "unsupported"},
      {"exits", {"read " + initialize_line(), "exit 0"}, "Codex app-server exited before responding",
       "unverified"},
      {"not-json", {"read " + initialize_line(), "write {oops", "drain"}, "", "unsupported"},
      {"numeric-thread",
       [&] {
         auto lines = handshake();
         // Keeps entries 0 to 5, up to and including the thread/start request, so the reply added
         // next is the one that answers it.
         lines.resize(6);
         lines.push_back(R"(write {"id":3,"result":{"thread":{"id":42}}})");
         lines.push_back("drain");
         return lines;
       }(),
       "Codex app-server did not return a thread ID", "unsupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string executable = codex(c.name, c.lines);
    const auto answer = start_codex(c.name, executable);
    ASSERT_FALSE(answer);
    // An empty answer marks the case in which only the start of the message is fixed; the rest of
    // the text is left unchecked.
    if (c.answer.empty()) {
      EXPECT_TRUE(answer.error().starts_with("invalid Codex JSON response: ")) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.answer);
    }
    EXPECT_FALSE(process_exists(stand_in_pid(c.name)));  // killed and reaped
    EXPECT_EQ(observed(executable, "codex_session"),
              c.session_status == "unsupported" ? CapabilityStatus::Unsupported
                                                : CapabilityStatus::Unverified);
  }
  // Only for an executable that the loop above has started, because the observation is
  // dereferenced without a check.
  const auto detail = [](const std::string& executable) {
    return tool_compatibility::observation("codex", executable, "codex_session")->detail;
  };
  EXPECT_EQ(detail((dir / "init-error").string()),
            R"(Initialization failed: Codex app-server request failed: {"code":-32600,"message":"bad client"})");
  EXPECT_EQ(detail((dir / "numeric-thread").string()), "Thread response did not contain an ID.");
  // An app-server known to be incompatible is not started again.
  EXPECT_EQ(failure_text(start_codex("again", (dir / "numeric-thread").string())),
            "This installed codex version is incompatible with Quorvanta: Thread response did not "
            "contain an ID.");
  EXPECT_EQ(active_sessions(), Json::array());
  // The numeric-thread case had already received its model list when it failed, and even that
  // raised no event.
  EXPECT_TRUE(app.events.events().empty());
}

TEST_F(CodexSessionStart, OptionalRequestsThatFailAreSkipped) {
  auto lines = handshake();
  // Entries 4, 8 and 10 of the handshake are the replies to requests 2, 5 and 6. The read steps
  // before them stay, so the client must still ask for all three.
  lines[4] = R"(write {"id":2,"error":{"code":-32601,"message":"Method not found"}})";
  // A null rateLimits, as in the usual handshake, is accepted and gives an event; an answer
  // without that member counts as unsupported.
  lines[8] = R"(write {"id":5,"result":{"unexpected":true}})";
  lines[10] = R"(write {"id":6,"error":{"code":-1,"message":"busy"}})";
  lines.push_back(R"(write {"method":"test/handshake-read"})");
  lines.push_back("drain");
  const std::string executable = codex("agent", lines);
  ASSERT_EQ(start_codex("s", executable), Json(nullptr));
  expect_played("s", "agent", "test/handshake-read");
  EXPECT_EQ(codex_kinds("s"), (std::vector<std::string>{"thread/started", "test/handshake-read"}));
  EXPECT_EQ(observed(executable, "codex_models"), CapabilityStatus::Unsupported);
  EXPECT_EQ(observed(executable, "codex_rate_limits"), CapabilityStatus::Unsupported);
  // The code decides: -32601 says that the method does not exist, while -1 with "busy" may pass,
  // so the capability stays open.
  EXPECT_EQ(observed(executable, "codex_skills"), CapabilityStatus::Unverified);
  EXPECT_EQ(tool_compatibility::observation("codex", executable, "codex_skills")->detail,
            R"(The method could not be verified: Codex app-server request failed: {"code":-1,"message":"busy"})");

  // Once known to be missing, a capability is not asked for again; one that
  // could not be verified is.
  ASSERT_EQ(app.call("stop_codex_session", {{"sessionId", "s"}}), Json(nullptr));
  const auto first = handshake();
  // Leaves out entries 3 and 4, the models, and 7 and 8, the rate limits. The thread and skills
  // requests keep ids 3 and 6, so an id belongs to its request and is not a running count.
  std::vector<std::string> second = {first[0], first[1], first[2], first[5], first[6],
                                     first[9], first[10], R"(write {"method":"test/second-read"})",
                                     "drain"};
  std::string text;
  for (const auto& line : second) text += line + "\n";
  // Only the transcript is rewritten. The executable keeps its path, so the observations of the
  // first start still apply to it.
  testing::write_file(transcript("agent"), text);
  ASSERT_EQ(start_codex("s", executable), Json(nullptr));
  // If the client asked for the models or the rate limits again, its line would not match the
  // script and this would fail.
  expect_played("s", "agent", "test/second-read");
}

// The script never writes anything, so the initialize request stays unanswered. The manager is
// called directly because start_codex has no parameter for the time limit.
TEST_F(CodexSessionStart, ASilentAppServerFailsTheStartAtTheBound) {
  const std::string executable = codex("agent", {"drain"});
  const auto started = std::chrono::steady_clock::now();
  const auto result = codex_manager().start(app.handle, "s", cwd().string(), std::nullopt,
                                            executable, std::chrono::seconds(1));
  // Far above the one-second limit, which leaves room for a busy machine while still showing that
  // the wait has an end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_EQ(failure_text(result), "Codex app-server did not respond within 1 seconds");
  EXPECT_FALSE(process_exists(stand_in_pid("agent")));
  EXPECT_EQ(active_sessions(), Json::array());
}

}  // namespace
}  // namespace quorvanta::codex::test
