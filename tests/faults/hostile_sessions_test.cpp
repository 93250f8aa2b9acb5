// The commands of terminals and coding agents whose arguments name a
// session, a working folder, a program, an attachment, an MCP server or a
// saved rule. Each row runs in an application of its own: its sessions are
// started there (the shell, Claude Code and Codex are stand-ins in the
// repository's home), and the application ends them before its process exits.

#include <cstdlib>
#include <stdexcept>

#include "claude/mcp_control_lines.hpp"
#include "codex/codex_session_fixture.hpp"
#include "faults/hostile_table.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;
using claude::test::control_answer;
using claude::test::eventually;
using claude::test::kMcpStatusRequest;
using claude::test::mcp_server_list;
using claude::test::write_agent_stand_in;

// The ids the rows' sessions run under.
constexpr std::string_view kTerminal = "term-1";
constexpr std::string_view kClaude = "claude-1";
constexpr std::string_view kCodex = "codex-1";

// A terminal program that takes its input and never answers; the same for
// the agent program a terminal tab runs (found as `claude` on the PATH).
constexpr std::string_view kQuietTerminalProgram =
    "stty raw -echo 2>/dev/null\nexec cat >/dev/null\n";

fs::path home_of(const FaultRepository& repo) { return repo.root() / "home"; }

// The home the fixture gives this process (and the application's child).
fs::path own_home() { return fs::path(std::getenv("HOME")); }

fs::path repository_of_home() { return own_home().parent_path() / "repo"; }

void require(const commands::Answer& answer, std::string_view what) {
  if (!answer) throw std::runtime_error(std::string(what) + ": " + answer.error());
}

// The history state and the stand-ins, then the row's arguments.
std::function<Json(FaultRepository&)> with_stand_ins(
    std::function<Json(FaultRepository&)> arguments) {
  return on_history([arguments = std::move(arguments)](FaultRepository& repo) {
    const auto home = home_of(repo);
    write_script(home / "login-shell", "exit 0\n");
    write_script(home / "terminal-shell", kQuietTerminalProgram);
    write_script(home / ".local" / "bin" / "claude", kQuietTerminalProgram);
    write_script(home / "claude-plugin", "exit 0\n");
    fs::create_directories(home / "tmp");
    return arguments(repo);
  });
}

// In the application's process: a login shell that only exits (the PATH
// lookup runs it), and temporary files, cache and data in the home.
void use_home_of_stand_ins() {
  const auto home = own_home();
  ::setenv("SHELL", (home / "login-shell").c_str(), 1);
  ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  discovery_cache::advance();
}

void environment_only(TestApp&, Json&) { use_home_of_stand_ins(); }

void start_terminal(TestApp& app, Json&) {
  use_home_of_stand_ins();
  require(
      app.call("start_terminal_session", {{"sessionId", kTerminal},
                                          {"cwd", repository_of_home().string()},
                                          {"shellPath", (own_home() / "terminal-shell").string()}}),
      "start_terminal_session");
}

// Claude Code's stand-in for the rows of `name`: it plays `lines`, then
// takes whatever else comes.
std::string claude_stand_in(const FaultRepository& repo, const std::string& name,
                            std::vector<std::string> lines = {}) {
  lines.emplace_back("drain");
  return write_agent_stand_in(home_of(repo), name, lines);
}

std::string codex_stand_in(const FaultRepository& repo) {
  auto lines = codex::test::handshake_lines(repo.path(), "thr-1");
  lines.emplace_back("drain");
  return write_agent_stand_in(home_of(repo), "codex", lines, claude::test::kCodexStandInMarker);
}

void start_claude(TestApp& app, const std::string& name) {
  use_home_of_stand_ins();
  require(app.call("start_claude_session", {{"sessionId", kClaude},
                                            {"cwd", repository_of_home().string()},
                                            {"resumeSessionId", nullptr},
                                            {"sessionRecap", false},
                                            {"permissionMode", "acceptEdits"},
                                            {"executablePath", (own_home() / name).string()}}),
          "start_claude_session");
}

void start_codex(TestApp& app, Json&) {
  use_home_of_stand_ins();
  require(app.call("start_codex_session", {{"sessionId", kCodex},
                                           {"cwd", repository_of_home().string()},
                                           {"resumeThreadId", nullptr},
                                           {"executablePath", (own_home() / "codex").string()}}),
          "start_codex_session");
}

std::vector<HostileCommand> terminal_commands() {
  return {
      // The shell is a program the user picked; an empty path chooses the
      // login shell, so it is held to the rules of a name.
      {"start_terminal_session",
       "start_terminal_session",
       {{"sessionId", S}, {"cwd", P}, {"shellPath", N}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         return {{"sessionId", kTerminal},
                 {"cwd", repo.path_text()},
                 {"shellPath", (home_of(repo) / "terminal-shell").string()}};
       }),
       environment_only},
      {"start_agent_session",
       "start_agent_session",
       {{"sessionId", S}, {"cwd", P}, {"resumeSessionId", S}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         return {{"sessionId", "agent-tab"},
                 {"cwd", repo.path_text()},
                 {"agent", "claude"},
                 {"resumeSessionId", "conv-1"}};
       }),
       environment_only},
      // What is typed reaches the terminal as typed.
      {"write_terminal_input",
       "write_terminal_input",
       {{"sessionId", S}, {"input", L}},
       with_stand_ins([](FaultRepository&) -> Json {
         return {{"sessionId", kTerminal}, {"input", "ls\n"}};
       }),
       start_terminal},
      {"resize_terminal_session",
       "resize_terminal_session",
       {{"sessionId", S}, {"cols", U}, {"rows", U}},
       with_stand_ins([](FaultRepository&) -> Json {
         return {{"sessionId", kTerminal}, {"cols", 100}, {"rows", 30}};
       }),
       start_terminal},
      {"query_terminal_process",
       "query_terminal_process",
       {{"sessionId", S}},
       with_stand_ins([](FaultRepository&) -> Json {
         return {{"sessionId", kTerminal}};
       }),
       start_terminal},
  };
}

// A Claude Code session file of the repository, so the lookups have one to
// compare against.
void plant_agent_session(const FaultRepository& repo) {
  const auto id = "0a1b2c3d-0000-4000-8000-00000000000a";
  write_file(home_of(repo) / ".claude" / "projects" / "repo" / (std::string(id) + ".jsonl"),
             Json({{"type", "user"},
                   {"cwd", repo.path_text()},
                   {"sessionId", id},
                   {"message", {{"role", "user"}, {"content", "hello"}}}})
                     .dump() +
                 "\n");
}

std::vector<HostileCommand> agent_file_commands() {
  return {
      // The folder is only compared with the one each session file records.
      {"query_latest_agent_session",
       "query_latest_agent_session",
       {{"cwd", L}, {"startedAfter", U}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         plant_agent_session(repo);
         return {{"agent", "claude"}, {"cwd", repo.path_text()}, {"startedAfter", 0}};
       }),
       environment_only},
      // The folder and the ids are compared with the session files' own; the
      // search is a text.
      {"query_recent_agent_sessions",
       "query_recent_agent_sessions",
       {{"cwd", L}, {"ownedSessionIds", L}, {"searchQuery", L}, {"limit", U}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         plant_agent_session(repo);
         return {{"agent", "claude"},
                 {"cwd", repo.path_text()},
                 {"ownedSessionIds", Json::array()},
                 {"searchQuery", "hello"},
                 {"repoOnly", true},
                 {"limit", 10}};
       }),
       environment_only},
      // The catalog only reads: the skill folders of the folder given and of
      // its ancestors, answering their names and descriptions; a folder that
      // names nothing finds nothing.
      {"list_local_agent_commands",
       "list_local_agent_commands",
       {{"cwd", L}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         return {{"provider", "claude"}, {"cwd", repo.path_text()}};
       }),
       environment_only},
  };
}

std::vector<HostileCommand> claude_commands() {
  const auto session = [](std::string name, std::vector<std::string> lines = {}) {
    return [name = std::move(name), lines = std::move(lines)](FaultRepository& repo) {
      (void)claude_stand_in(repo, name, lines);
    };
  };
  const auto on_session = [](std::function<void(FaultRepository&)> agent, Json arguments) {
    return with_stand_ins(
        [agent = std::move(agent), arguments = std::move(arguments)](FaultRepository& repo) {
          agent(repo);
          return arguments;
        });
  };
  const auto listed = control_answer(mcp_server_list({{"docs", "connected"}}));
  // Claude Code is asked its rate limits at the start.
  const auto asked_limits = "read " + std::string(claude::test::kRateLimitLine);
  // The listing and reconnection of the valid call, then a listing for each
  // of the 13 hostile names.
  std::vector<std::string> mcp_lines = {
      asked_limits, kMcpStatusRequest, listed,
      R"(read {"request":{"serverName":"docs","subtype":"mcp_reconnect"},"request_id":"$ID","type":"control_request"})",
      control_answer(Json::object())};
  for (int call = 0; call < 13; ++call) {
    mcp_lines.push_back(kMcpStatusRequest);
    mcp_lines.push_back(listed);
  }
  return {
      // The permission mode is one of six words; the executable is the
      // program the user configured.
      {"start_claude_session",
       "start_claude_session",
       {{"sessionId", S},
        {"cwd", P},
        {"resumeSessionId", S},
        {"permissionMode", N},
        {"executablePath", N}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         return {{"sessionId", kClaude},
                 {"cwd", repo.path_text()},
                 {"resumeSessionId", nullptr},
                 {"sessionRecap", false},
                 {"permissionMode", "acceptEdits"},
                 {"executablePath", claude_stand_in(repo, "claude")}};
       }),
       environment_only},
      // A prompt is the user's text, sent as typed.
      {"send_claude_turn",
       "send_claude_turn",
       {{"sessionId", S}, {"text", L}},
       on_session(session("claude"),
                  {{"sessionId", kClaude}, {"text", "hello"}, {"options", nullptr}}),
       [](TestApp& app, Json&) { start_claude(app, "claude"); }},
      {"interrupt_claude_turn",
       "interrupt_claude_turn",
       {{"sessionId", S}},
       on_session(session("claude"), {{"sessionId", kClaude}}),
       [](TestApp& app, Json&) { start_claude(app, "claude"); }},
      // The request id is answered to the permission prompt, which matches it
      // with the requests it asked.
      {"respond_claude_request",
       "respond_claude_request",
       {{"sessionId", S}, {"requestId", L}},
       on_session(
           session(
               "claude",
               {R"(prompt {"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"name":"approval_prompt","arguments":{"tool_name":"Bash","input":{"command":"ls"}}}})"}),
           {{"sessionId", kClaude},
            {"requestId", ""},
            {"result", {{"behavior", "deny"}, {"message", "no"}}}}),
       [](TestApp& app, Json& arguments) {
         start_claude(app, "claude");
         const std::string channel = "quorvanta:claude-event:" + std::string(kClaude);
         const bool asked = eventually([&] {
           for (const auto& [name, payload] : app.events.events()) {
             if (name == channel && payload.value("kind", "") == "interaction/request") {
               arguments["requestId"] = payload["requestId"];
               return true;
             }
           }
           return false;
         });
         if (!asked) throw std::runtime_error("Claude Code's stand-in asked no permission");
       }},
      {"query_claude_mcp_servers",
       "query_claude_mcp_servers",
       {{"sessionId", S}},
       on_session(session("claude", {asked_limits, kMcpStatusRequest, listed}),
                  {{"sessionId", kClaude}}),
       [](TestApp& app, Json&) { start_claude(app, "claude"); }},
      // A server's name only picks one of the servers Claude Code listed.
      {"manage_claude_mcp_server",
       "manage_claude_mcp_server",
       {{"sessionId", S}, {"name", N}},
       on_session(session("claude", mcp_lines),
                  {{"sessionId", kClaude}, {"name", "docs"}, {"action", "reconnect"}}),
       [](TestApp& app, Json&) { start_claude(app, "claude"); }},
      // A marketplace's source may be a URL or a local path, relative or
      // absolute; it must never start an option.
      {"run_claude_plugin_command",
       "run_claude_plugin_command",
       {{"executablePath", N}, {"cwd", P}, {"target", URL}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         return {{"executablePath", (home_of(repo) / "claude-plugin").string()},
                 {"cwd", repo.path_text()},
                 {"operation", "marketplace-add"},
                 {"target", "owner/marketplace"}};
       }),
       environment_only},
  };
}

std::vector<HostileCommand> codex_commands() {
  const auto on_session = [](Json arguments) {
    return with_stand_ins([arguments = std::move(arguments)](FaultRepository& repo) {
      (void)codex_stand_in(repo);
      return arguments;
    });
  };
  return {
      // The thread to resume travels in a request to the app-server, which
      // looks it up.
      {"start_codex_session",
       "start_codex_session",
       {{"sessionId", S}, {"cwd", P}, {"resumeThreadId", L}, {"executablePath", N}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         return {{"sessionId", kCodex},
                 {"cwd", repo.path_text()},
                 {"resumeThreadId", nullptr},
                 {"executablePath", codex_stand_in(repo)}};
       }),
       environment_only},
      // A prompt and its images are the user's own: Codex reads the images
      // with the user's rights, as it would any path typed in the prompt.
      {"send_codex_turn",
       "send_codex_turn",
       {{"sessionId", S}, {"text", L}, {"imagePaths", L}},
       on_session({{"sessionId", kCodex},
                   {"text", "hello"},
                   {"imagePaths", Json::array()},
                   {"options", nullptr}}),
       start_codex},
      // The turn id goes to the app-server, which compares it with its own.
      {"steer_codex_turn",
       "steer_codex_turn",
       {{"sessionId", S}, {"turnId", L}, {"text", L}, {"imagePaths", L}},
       on_session({{"sessionId", kCodex},
                   {"turnId", "turn-1"},
                   {"text", "more"},
                   {"imagePaths", Json::array()},
                   {"skill", nullptr}}),
       start_codex},
      {"interrupt_codex_turn",
       "interrupt_codex_turn",
       {{"sessionId", S}, {"turnId", L}},
       on_session({{"sessionId", kCodex}, {"turnId", "turn-1"}}),
       start_codex},
      // The id of a request is answered back as the app-server sent it.
      {"respond_codex_request",
       "respond_codex_request",
       {{"sessionId", S}, {"requestId", L}},
       on_session({{"sessionId", kCodex}, {"requestId", 7}, {"result", Json::object()}}),
       start_codex},
      {"refresh_codex_rate_limits",
       "refresh_codex_rate_limits",
       {{"sessionId", S}},
       on_session({{"sessionId", kCodex}}),
       start_codex},
      {"refresh_codex_skills",
       "refresh_codex_skills",
       {{"sessionId", S}},
       on_session({{"sessionId", kCodex}}),
       start_codex},
      // The words are compared with the lines of Codex's one rules file.
      {"remove_codex_exec_policy_rule",
       "remove_codex_exec_policy_rule",
       {{"commandPrefix", L}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         write_file(home_of(repo) / ".codex" / "rules" / "default.rules",
                    "prefix_rule(pattern=[\"git\", \"push\"], decision=\"allow\")\n");
         return {{"commandPrefix", {"git", "push"}}};
       }),
       environment_only},
  };
}

std::vector<HostileCommand> attachment_commands() {
  const Json png = Json::array({137, 80, 78, 71});
  return {
      {"save_agent_file_attachment",
       "save_agent_file_attachment",
       {{"fileName", NP}, {"bytes", U}},
       with_stand_ins([](FaultRepository&) -> Json {
         return {{"fileName", "notes.txt"}, {"bytes", {104, 105}}, {"mimeType", "text/plain"}};
       }),
       environment_only},
      // The type is one of four image types.
      {"save_agent_clipboard_image",
       "save_agent_clipboard_image",
       {{"bytes", U}, {"mimeType", N}},
       with_stand_ins([png](FaultRepository&) -> Json {
         return {{"bytes", png}, {"mimeType", "image/png"}};
       }),
       environment_only},
      // A dropped file is any file the user dropped, named by its absolute
      // path; only its copy is written, in the attachment folder.
      {"save_agent_dropped_attachments",
       "save_agent_dropped_attachments",
       {{"paths", L}},
       with_stand_ins([](FaultRepository& repo) -> Json {
         return {{"paths", {(repo.path() / "a.txt").string()}}};
       }),
       environment_only},
      {"read_agent_clipboard_image",
       "read_agent_clipboard_image",
       {{"path", P}},
       with_stand_ins([](FaultRepository&) -> Json {
         return {{"path", ""}};
       }),
       [png](TestApp& app, Json& arguments) {
         use_home_of_stand_ins();
         const auto saved =
             app.call("save_agent_clipboard_image", {{"bytes", png}, {"mimeType", "image/png"}});
         require(saved, "save_agent_clipboard_image");
         arguments["path"] = *saved;
       }},
  };
}

std::vector<HostileCommand> session_commands() {
  std::vector<HostileCommand> commands;
  for (auto group : {terminal_commands(), agent_file_commands(), claude_commands(),
                     codex_commands(), attachment_commands()}) {
    for (auto& command : group) commands.push_back(std::move(command));
  }
  return commands;
}

INSTANTIATE_TEST_SUITE_P(Sessions, HostileInput, ::testing::ValuesIn(session_commands()),
                         hostile_test_name);

}  // namespace
}  // namespace quorvanta::testing::faults
