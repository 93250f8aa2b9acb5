/*
 * Drives the permission prompt role as a child process that speaks line-delimited JSON-RPC on its
 * standard streams, while the test plays the application's end of the bridge socket. An approval
 * call written to the child surfaces as an application event; the test answers through the shared
 * stream slot, and the child turns that answer into a reply on its standard output. The listener
 * has to exist before the child starts, because the child is given its socket path and token. The
 * plain tests at the end run the role with unusable sockets or call its functions directly.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "claude/bridge_test_support.hpp"
#include "support/buffered_reader.hpp"
#include "claude/private_socket.hpp"
#include "claude/permission_bridge.hpp"
#include "claude/permission_prompt_role.hpp"
#include "support/build_paths.hpp"
#include "support/process.hpp"

namespace quorvanta::claude {
namespace {

using namespace test;

// As long as the refused token in ARefusedCredentialEndsTheRole, so the two differ in value and
// not in length.
const std::string kPromptRoleToken(64, 'c');
constexpr std::string_view kInvalidSocket =
    "Quorvanta permission MCP server received an invalid bridge socket.\n";

// The token travels in the environment and not in the argument list. A caller that has nothing to
// send changes stdin_mode on the returned spec.
support::ProcessSpec role_command(std::vector<std::string> arguments, const std::string& token) {
  support::ProcessSpec spec;
  spec.program = testing::application_executable();
  spec.arguments = std::move(arguments);
  spec.set_env("QUORVANTA_PERMISSION_TOKEN", token);
  spec.stdin_mode = support::StdinMode::Piped;
  return spec;
}

// The role started by the built executable against a real bridge listener,
// spoken to over its standard streams as Claude Code would.
class PromptServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto socket = listen_on_private_socket();
    ASSERT_TRUE(socket) << socket.error();
    // Copied out before the socket is moved into the listener, since a test may start a second
    // role on the same path.
    socket_ = socket->path;
    auto started =
        listen_for_permission_requests(std::move(*socket), app_.handle, "s1", slot_, kPromptRoleToken);
    ASSERT_TRUE(started) << started.error();
    listener_.emplace(std::move(*started));
    start(socket_.string(), kPromptRoleToken);
  }

  // Replaces the child, both pipe ends and the reader as one set. The reader works on the
  // descriptor that stdout_ owns, so it has to be rebuilt whenever stdout_ changes.
  void start(const std::string& socket, const std::string& token) {
    auto child = support::ChildProcess::spawn(
        role_command({std::string(kPermissionPromptMarker), socket, "s1"}, token));
    ASSERT_TRUE(child) << child.error();
    child_.emplace(std::move(*child));
    stdin_ = child_->take_stdin();
    stdout_ = child_->take_stdout();
    reader_.emplace(stdout_.get());
  }

  // The whole line must go out in one write; a short write fails the test as well. The line over
  // the limit therefore has its own loop further down.
  void send(const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::write(stdin_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next line the role writes, without its line feed; none at its end.
  std::optional<std::string> reply() {
    // Set afresh for each reply, so the five seconds bound one line and not the whole
    // conversation.
    reader_->set_deadline(std::chrono::steady_clock::now() + 5s);
    auto line = read_bounded_line(*reader_, kBridgeLineLimit);
    if (line) line->pop_back();
    return line;
  }

  // The request event the next approval call gives rise to.
  Json next_request(std::size_t count) {
    // The count is the total number of events since the test began, cancellations included, not
    // the number of new ones. If too few arrive the result is null, which callers catch with
    // is_object().
    const auto events = wait_for_events(app_.events, count);
    if (events.size() < count) return nullptr;
    return events[count - 1].second;
  }

  // A discarded result means that the response has no result member at all, which differs from
  // sending null. The slot must already hold a connection, so call this after next_request has
  // returned an event.
  void respond(const Json& request_id, const Json& result) {
    Json response = Json::object({{"request_id", request_id}, {"type", "response"}});
    if (!result.is_discarded()) response["result"] = result;
    auto slot = slot_->lock();
    ASSERT_TRUE(slot->has_value());
    ASSERT_TRUE(write_json_line((*slot)->get(), response));
  }

  // Members are destroyed in reverse order, so the reader goes before the descriptor it reads, and
  // the child and the listener go before the application and the slot.
  testing::TestApp app_;
  BridgeStreamSlot slot_ = std::make_shared<BridgeStream>();
  std::filesystem::path socket_;
  std::optional<PermissionListener> listener_;
  std::optional<support::ChildProcess> child_;
  support::UniqueFd stdin_;
  support::UniqueFd stdout_;
  std::optional<support::BufferedReader> reader_;
};

TEST_F(PromptServerTest, AnswersTheHandshakeAndUnknownMethods) {
  struct Case {
    std::string request;
    std::string reply;
  };
  // Ids come back with their own type, the number 1 or the string "two". Without a protocolVersion
  // the answer names 2025-11-25, while the second case gets back the 2024-11-05 it asked for. A
  // request without a method is reported with an empty name.
  const std::vector<Case> cases = {
      {R"({"id":1,"jsonrpc":"2.0","method":"initialize"})",
       R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-11-25",)"
       R"("serverInfo":{"name":"Quorvanta permission bridge","version":"1.1.3"}}})"},
      {R"({"id":"two","method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
       R"({"id":"two","jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)"
       R"("serverInfo":{"name":"Quorvanta permission bridge","version":"1.1.3"}}})"},
      {R"({"id":3,"method":"ping"})", R"({"id":3,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":4,"method":"tools/list"})",
       R"({"id":4,"jsonrpc":"2.0","result":{"tools":[{"description":"Ask the Quorvanta user to approve a Claude tool call.",)"
       R"("inputSchema":{"properties":{"input":{"type":"object"},"tool_name":{"type":"string"}},)"
       R"("required":["tool_name","input"],"type":"object"},"name":"approval_prompt"}]}})"},
      {R"({"id":5,"method":"resources/list"})",
       R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":5,"jsonrpc":"2.0"})"},
      {R"({"id":6})",
       R"({"error":{"code":-32601,"message":"Method not found: "},"id":6,"jsonrpc":"2.0"})"},
  };
  // Notifications and lines that are not JSON get no reply: the next reply
  // answers the next request.
  send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  send("not json");
  // A null id counts as no id: this ping stays unanswered, while the ping with id 3 in the table
  // gets a reply.
  send(R"({"id":null,"method":"ping"})");
  for (const auto& c : cases) {
    send(c.request);
    // Replies are matched by order alone, so one stray reply to the lines above would shift the
    // comparisons that follow.
    EXPECT_EQ(reply(), c.reply) << c.request;
  }
}

// All steps share one role process, so numbers carry over: the suffix of a requestId counts
// approval calls from 0, and next_request counts events. Adding or removing a step shifts the
// numbers after it.
TEST_F(PromptServerTest, RelaysApprovalsAndRemembersSessionAllowances) {
  send(R"({"id":1,"method":"tools/call","params":{"name":"approval_prompt","arguments":)"
       R"({"tool_name":"Bash","input":{"timeout":5,"command":"ls"}}}})");
  const Json first = next_request(1);
  ASSERT_TRUE(first.is_object());
  const std::string request_id = first["requestId"];
  ASSERT_TRUE(request_id.starts_with("mcp-") && request_id.ends_with("-0")) << request_id;
  // The prefix "mcp-" takes 4 characters and the suffix "-0" takes 2, so size minus 6 leaves the
  // middle part. Later ids are predicted from it.
  const std::string connection = request_id.substr(4, request_id.size() - 6);
  EXPECT_EQ(connection.size(), 64u);
  EXPECT_EQ(first["data"], Json::parse(R"({"input":{"command":"ls","timeout":5},"tool_name":"Bash"})"));
  // The updated input is laid over the original one: command changes from ls to pwd, while
  // timeout, which this response leaves out, keeps its 5.
  respond(request_id, Json::parse(R"({"behavior":"allow","updatedInput":{"command":"pwd"}})"));
  EXPECT_EQ(reply(),
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"behavior\":\"allow\",)"
            R"(\"updatedInput\":{\"command\":\"pwd\",\"timeout\":5}}","type":"text"}]}})");

  // Allowed for the session by file_path: the same tool on the same path by
  // `path` is answered at once with its own input; another tool still asks.
  send(R"({"id":2,"method":"tools/call","params":{"arguments":{"tool_name":"Edit","input":{"file_path":"/r/a.txt"}}}})");
  // The call above has no tool name beside its arguments and is still passed on as an approval.
  const Json second = next_request(2);
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["requestId"], "mcp-" + connection + "-1");
  // Without an updatedInput the reply carries the original input, and sessionPermission itself
  // does not appear in it.
  respond(second["requestId"], Json::parse(R"({"behavior":"allow","sessionPermission":true})"));
  EXPECT_EQ(reply(),
            R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"behavior\":\"allow\",)"
            R"(\"updatedInput\":{\"file_path\":\"/r/a.txt\"}}","type":"text"}]}})");
  send(R"({"id":3,"method":"tools/call","params":{"arguments":{"tool_name":"Edit","input":{"path":"/r/a.txt","old":"x"}}}})");
  // This call must raise no event. If it did, it would be the third one, and the requestId
  // expected of the Write call below would not match.
  EXPECT_EQ(reply(),
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"{\"behavior\":\"allow\",)"
            R"(\"updatedInput\":{\"old\":\"x\",\"path\":\"/r/a.txt\"}}","type":"text"}]}})");
  send(R"({"id":4,"method":"tools/call","params":{"arguments":{"tool_name":"Write","input":{"file_path":"/r/a.txt"}}}})");
  const Json fourth = next_request(3);
  ASSERT_TRUE(fourth.is_object());
  EXPECT_EQ(fourth["requestId"], "mcp-" + connection + "-3");  // the allowed call used up 2

  // Withdrawn by Claude Code: the application hears of it and a late
  // response is not answered.
  send(R"({"method":"notifications/cancelled","params":{"requestId":4}})");
  // The notification names the JSON-RPC id 4, but the event carries the bridge's own requestId, so
  // the role has to map one to the other.
  const auto cancelled = wait_for_events(app_.events, 4);
  ASSERT_EQ(cancelled.size(), 4u);
  EXPECT_EQ(cancelled[3].second["kind"], "interaction/cancelled");
  EXPECT_EQ(cancelled[3].second["requestId"], fourth["requestId"]);
  respond(fourth["requestId"], Json::parse(R"({"behavior":"allow"})"));

  // A response without a result is a denial.
  send(R"({"id":"five","method":"tools/call","params":{"arguments":{"tool_name":"Bash","input":{"command":"rm x"}}}})");
  // Five and not four, because the cancellation took the fourth place. The reply checked below
  // also shows that the late response produced no line, as that line would be read first.
  const Json fifth = next_request(5);
  ASSERT_TRUE(fifth.is_object());
  respond(fifth["requestId"], Json(Json::value_t::discarded));
  EXPECT_EQ(reply(),
            R"({"id":"five","jsonrpc":"2.0","result":{"content":[{"text":"{\"behavior\":\"deny\",)"
            R"(\"message\":\"Invalid permission bridge response.\"}","type":"text"}]}})");

  // Claude Code closing its side with a call pending ends the role, unanswered.
  send(R"({"id":6,"method":"tools/call","params":{"arguments":{"tool_name":"Bash","input":{}}}})");
  // Waiting for the event makes sure that the call is pending before standard input closes.
  ASSERT_TRUE(next_request(6).is_object());
  stdin_.reset();
  EXPECT_EQ(reply(), std::nullopt);
  const auto status = child_->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
}

// SetUp has already started a role with the right token. It is ended first, while the listener
// stays in place to refuse the second one.
TEST_F(PromptServerTest, ARefusedCredentialEndsTheRole) {
  child_->kill();
  (void)child_->wait();
  start(socket_.string(), std::string(64, 'd'));
  EXPECT_EQ(reply(), std::nullopt);
  const auto status = child_->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
  EXPECT_TRUE(app_.events.events().empty());
}

// A line from Claude Code has the bridge's own bound; past it the role ends
// instead of growing without end.
TEST_F(PromptServerTest, ALineOverTheBridgeLimitEndsTheRole) {
  // Written from a second thread because the pipe can fill up, and the main thread has to stay
  // free to watch the child. The bytes hold no line feed, so they form one unfinished line, one
  // byte over the limit.
  std::thread flood([fd = stdin_.get()] {
    const std::string bytes(kBridgeLineLimit + 1, 'x');
    std::string_view left = bytes;
    while (!left.empty()) {
      const ssize_t written = ::write(fd, left.data(), left.size());
      if (written <= 0) return;  // the role has gone
      left.remove_prefix(static_cast<std::size_t>(written));
    }
  });
  std::optional<support::ExitStatus> ended;
  // A thousand tries with 10 ms between them give the role about ten seconds to end.
  for (int tries = 0; tries < 1000 && !ended; ++tries) {
    auto status = child_->try_wait();
    ASSERT_TRUE(status) << status.error();
    ended = *status;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  // EXPECT and not ASSERT, so that the kill and the join below still run when the role has not
  // ended.
  EXPECT_TRUE(ended.has_value());
  if (!ended) child_->kill();  // a flood still blocked on a full pipe stops here
  flood.join();
}

TEST(PromptServerRole, InvalidSocketsAreReportedAndTheRoleStillSucceeds) {
  const std::vector<std::vector<std::string>> arguments = {
      {"--claude-permission-prompt", "8080", "s1"},
      {"--claude-permission-prompt", "relative/bridge", "s1"},
      {"--claude-permission-prompt", "", "s1"},
      {"--claude-permission-prompt"},
  };
  for (const auto& args : arguments) {
    auto spec = role_command(args, kPromptRoleToken);
    spec.stdin_mode = support::StdinMode::Null;
    const auto output = support::run_process(spec, {.deadline = 10s});
    ASSERT_TRUE(output) << output.error();
    EXPECT_TRUE(output->status.success()) << args.size();
    // The last argument list holds only the marker, so there is no args[1] to print for it.
    EXPECT_EQ(output->stderr_bytes, kInvalidSocket) << (args.size() > 1 ? args[1] : "none");
    EXPECT_EQ(output->stdout_bytes, "");
  }
}

// Calls the role's entry point inside the test process. The near misses are another letter case,
// an attached value, an extra letter and a leading space.
TEST(PromptServerRole, OnlyTheExactMarkerSelectsTheRole) {
  for (const std::string marker : {"--Claude-Permission-Prompt", "--claude-permission-prompt=1",
                                   "--claude-permission-promptx", " --claude-permission-prompt"}) {
    const std::vector<std::string> arguments = {"quorvanta", marker, "1"};
    EXPECT_FALSE(run_claude_permission_prompt_server(arguments)) << marker;
  }
}

TEST(PromptServerRole, BridgeSockets) {
  EXPECT_EQ(parse_bridge_socket("/run/user/1000/quorvanta-bridge-x/bridge"),
            std::filesystem::path("/run/user/1000/quorvanta-bridge-x/bridge"));
  // The explicit length 4 keeps the zero byte in the last text; without it the string would stop
  // at "/a", an absolute path.
  for (const auto& text : std::vector<std::string>{"", "8080", "bridge", "./bridge", std::string("/a\0b", 4)}) {
    EXPECT_EQ(parse_bridge_socket(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace quorvanta::claude
