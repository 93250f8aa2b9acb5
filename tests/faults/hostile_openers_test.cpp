// The commands that open paths and addresses for the user, and the set-up
// commands that take a key or a program. Their work shows outside the
// repository, so stand-ins record what they start (an argument that reads as
// an option, a path outside the worktree, an address of another scheme is a
// fault) and the home folder that holds the SSH keys is watched.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/openers.hpp"
#include "desktop/recording_programs.hpp"
#include "faults/hostile_table.hpp"
#include "onboarding/setup_snapshot.hpp"
#include "support/process_scopes.hpp"
#include "support/process.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

bool lies_within(const fs::path& path, const fs::path& root) {
  const auto relative = fs::weakly_canonical(path).lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// What the programs an opener starts may be given.
struct Started {
  std::vector<std::string> programs;   // the stand-ins on PATH
  std::set<std::string> options;       // the options the command itself passes
  bool in_worktree = false;            // every path given lies in the worktree
  std::vector<std::string> addresses;  // every argument starts with one of these
  // The argument the stand-in named `program` completes, if any.
  std::string program_argument = {};
  std::string program = {};
  // Whether a call that answers has started a program.
  bool starts = true;
};

class StartedPrograms final : public CallWatch {
 public:
  StartedPrograms(const FaultRepository& repo, Json& arguments, Started rules)
      : rules_(std::move(rules)), worktree_(fs::canonical(repo.path())) {
    for (const auto& program : rules_.programs) programs_.install(program);
    if (!rules_.program_argument.empty()) {
      arguments[rules_.program_argument] = (programs_.bin() / rules_.program).string();
    }
  }

  std::vector<std::string> problems(bool answered) override {
    // An opener that answered has started its program; a detached one may
    // record it a moment later.
    const bool expected = answered && rules_.starts;
    const auto calls = expected ? programs_.wait_for_calls(recorded_ + 1) : programs_.calls();
    std::map<std::vector<std::string>, std::size_t> counts;
    std::vector<std::vector<std::string>> started;
    for (const auto& call : calls) {
      if (++counts[call] > seen_[call]) started.push_back(call);
    }
    seen_ = std::move(counts);
    recorded_ = calls.size();
    std::vector<std::string> found;
    if (expected && started.empty()) found.push_back("the call answered but started nothing");
    for (const auto& call : started) {
      if (!expected)
        found.push_back("a call that opens nothing started a program with \"" + joined(call) +
                        "\"");
      for (const auto& problem : argument_problems(call)) {
        found.push_back(
            fmt::format("a program was started with \"{}\": {}", joined(call), problem));
      }
    }
    return found;
  }

 private:
  std::vector<std::string> argument_problems(const std::vector<std::string>& call) const {
    std::vector<std::string> found;
    bool operands = false;
    for (const auto& argument : call) {
      if (!operands && argument == "--") {
        operands = true;
        continue;
      }
      if (!operands && rules_.options.contains(argument)) continue;
      if (!operands && argument.starts_with("-")) {
        found.push_back("\"" + argument + "\" reads as an option");
        continue;
      }
      if (rules_.in_worktree && (!argument.starts_with("/") || !lies_within(argument, worktree_))) {
        found.push_back("\"" + argument + "\" is not a path in the worktree");
      }
      if (!rules_.addresses.empty() &&
          std::ranges::none_of(rules_.addresses, [&](const std::string& start) {
            return argument.starts_with(start);
          })) {
        found.push_back("\"" + argument + "\" is not an address this opener may open");
      }
    }
    return found;
  }

  Started rules_;
  fs::path worktree_;
  RecordingPrograms programs_;
  // What was recorded up to the last call, each start as often as it came.
  std::map<std::vector<std::string>, std::size_t> seen_;
  std::size_t recorded_ = 0;
};

std::function<std::unique_ptr<CallWatch>(const FaultRepository&, Json&)> watch_started(
    Started rules) {
  return [rules](const FaultRepository& repo, Json& arguments) -> std::unique_ptr<CallWatch> {
    return std::make_unique<StartedPrograms>(repo, arguments, rules);
  };
}

// The set-up keeps its choices in the configuration folder beside the
// repository and its keys under the home folder, which the table does not
// look at: nothing there may change but the configuration. Stand-ins take the
// place of the programs the probes run.
class SetupFiles final : public CallWatch {
 public:
  SetupFiles(const FaultRepository& repo, Json& arguments)
      : home_(repo.root() / "home"), before_(listing(home_, {})) {
    tool_configuration::initialize(repo.config());
    for (const auto* program : {"claude", "codex", "gh"}) programs_.install(program);
    if (arguments.contains("settings")) {
      arguments["settings"]["claude"]["executablePath"] = (programs_.bin() / "claude").string();
      arguments["settings"]["codex"]["executablePath"] = (programs_.bin() / "codex").string();
    }
    // The GitHub CLI is the configured one, never the machine's.
    if (auto chosen = onboarding::set_setup_tool_path("gh", (programs_.bin() / "gh").string());
        !chosen) {
      throw std::runtime_error(chosen.error());
    }
  }

  std::vector<std::string> problems(bool /*answered*/) override {
    if (listing(home_, {}) == before_) return {};
    before_ = listing(home_, {});
    return {"the call changed the home folder, where the SSH keys are"};
  }

 private:
  fs::path home_;
  std::string before_;
  RecordingPrograms programs_;
};

std::unique_ptr<CallWatch> watch_setup(const FaultRepository& repo, Json& arguments) {
  return std::make_unique<SetupFiles>(repo, arguments);
}

// The arguments on a repository with history, which the table's checks read,
// with `path` naming the repository.
std::function<Json(FaultRepository&)> in_repository(
    std::function<Json(FaultRepository&)> arguments) {
  return on_history([arguments = std::move(arguments)](FaultRepository& repo) {
    return with_path(repo, arguments(repo));
  });
}

Json agent_settings() {
  // Completed with the stand-ins' paths by the watch.
  return {{"claude", {{"enabled", true}, {"executablePath", ""}}},
          {"codex", {{"enabled", true}, {"executablePath", ""}}}};
}

// A key of the user's own, outside the application's key folder.
fs::path user_key(const FaultRepository& repo) {
  const auto key = repo.root() / "home" / "keys" / "id_ed25519";
  fs::create_directories(key.parent_path());
  support::ProcessSpec spec;
  spec.program = "ssh-keygen";
  spec.arguments = {"-q", "-t", "ed25519", "-N", "", "-f", key.string()};
  if (auto made = support::run_process(spec); !made || !made->status.success()) {
    throw std::runtime_error("ssh-keygen could not make a key");
  }
  return key;
}

std::vector<HostileCommand> opener_commands() {
  const Started worktree_files{.programs = {"xdg-open", "code"},
                               .options = {"--goto"},
                               .in_worktree = true,
                               .program_argument = "idePath",
                               .program = "code"};
  const Started file_manager{.programs = {"xdg-open"}, .in_worktree = true};
  // A linked local file may be anywhere: only its form is checked.
  const Started local_files{.programs = {"xdg-open"}};
  const auto addresses = [](std::vector<std::string> starts) {
    return Started{.programs = {"xdg-open"}, .addresses = std::move(starts)};
  };
  return {
      // The editor is a program the user chose: it is started by that name.
      {"open_worktree_file",
       "open_worktree_file",
       {{"path", P}, {"filePath", P}, {"lineNumber", U}, {"idePath", L}},
       in_repository([](FaultRepository&) -> Json {
         return {{"filePath", "a.txt"}, {"lineNumber", 3}, {"idePath", ""}};
       }),
       {},
       watch_started(worktree_files)},
      {"reveal_worktree_file",
       "reveal_worktree_file",
       {{"path", P}, {"filePath", Takes::TreeEntry}},
       in_repository([](FaultRepository&) -> Json {
         return {{"filePath", "a.txt"}};
       }),
       {},
       watch_started(file_manager)},
      // Opening a local file the user linked, wherever it is, is the command's job.
      {"open_local_file",
       "open_local_file",
       {{"path", L}},
       on_history([](FaultRepository& repo) -> Json {
         return {{"path", (repo.path() / "a.txt").string()}};
       }),
       {},
       watch_started(local_files)},
      {"reveal_local_file",
       "reveal_local_file",
       {{"path", L}},
       on_history([](FaultRepository& repo) -> Json {
         return {{"path", (repo.path() / "a.txt").string()}};
       }),
       {},
       watch_started(local_files)},
      // The IDE is a program the user chose: the whole text names it.
      {"open_repository_in_ide",
       "open_repository_in_ide",
       {{"path", P}, {"idePath", L}},
       in_repository([](FaultRepository&) -> Json {
         return {{"idePath", ""}};
       }),
       {},
       watch_started({.programs = {"code"},
                      .in_worktree = true,
                      .program_argument = "idePath",
                      .program = "code"})},
      // A configured program path is only looked up and compared: the base
      // finds the stand-in editor on PATH and names it.
      {"list_installed_ide_applications",
       "list_installed_ide_applications",
       {{"configuredPath", L}},
       on_history([](FaultRepository&) -> Json {
         return {{"configuredPath", ""}};
       }),
       {},
       watch_started({.programs = {"code"},
                      .program_argument = "configuredPath",
                      .program = "code",
                      .starts = false})},
      {"open_external_url",
       "open_external_url",
       {{"url", URL}},
       on_history([](FaultRepository&) -> Json {
         return {{"url", "https://example.com/a"}};
       }),
       {},
       watch_started(addresses({"http://", "https://"}))},
      {"open_hosting_url",
       "open_hosting_url",
       {{"url", URL}},
       on_history([](FaultRepository&) -> Json {
         return {{"url", "https://github.com/o/r"}};
       }),
       {},
       watch_started(addresses({"https://github.com/", "https://github.com:", "https://gitlab.com/",
                                "https://gitlab.com:"}))},
      {"open_support_url",
       "open_support_url",
       {{"url", URL}},
       on_history([](FaultRepository&) -> Json {
         return {{"url", std::string(desktop::kSupportUrl)}};
       }),
       {},
       watch_started(addresses({std::string(desktop::kSupportUrl)}))},
      // Compared with the known sources and outcomes; any other text logs nothing.
      {"record_update_check_diagnostic",
       "record_update_check_diagnostic",
       {{"source", L}, {"outcome", L}},
       on_history([](FaultRepository&) -> Json {
         return {{"source", "manual"}, {"outcome", "started"}};
       })},
  };
}

std::vector<HostileCommand> setup_commands() {
  const auto settings = on_history([](FaultRepository&) -> Json {
    return {{"settings", agent_settings()}};
  });
  // Each agent's program is one the user chose, started by that path.
  const std::vector<PoisonedArgument> agent_paths = {{"/settings/claude/executablePath", L},
                                                     {"/settings/codex/executablePath", L}};
  return {
      // The key the user selects may be anywhere; it is only read.
      {"select_setup_ssh_key",
       "select_setup_ssh_key",
       {{"path", L}},
       on_history([](FaultRepository& repo) -> Json {
         return {{"path", user_key(repo).string()}};
       }),
       {},
       watch_setup},
      // The tool's path is a program the user chose; it is not run here.
      {"set_setup_tool_path",
       "set_setup_tool_path",
       {{"tool", N}, {"path", L}},
       on_history([](FaultRepository&) -> Json {
         return {{"tool", "gh"}, {"path", "/bin/sh"}};
       }),
       {},
       watch_setup},
      {"query_tool_compatibility",
       "query_tool_compatibility",
       agent_paths,
       on_history([](FaultRepository&) -> Json {
         return {{"settings", agent_settings()}, {"refresh", true}};
       }),
       {},
       watch_setup},
      {"probe_claude_compatibility",
       "probe_claude_compatibility",
       agent_paths,
       settings,
       {},
       watch_setup},
      {"probe_codex_compatibility",
       "probe_codex_compatibility",
       agent_paths,
       settings,
       {},
       watch_setup},
      {"probe_gh_compatibility", "probe_gh_compatibility", agent_paths, settings, {}, watch_setup},
  };
}

std::vector<HostileCommand> hostile_openers() {
  auto commands = opener_commands();
  for (auto& command : setup_commands()) commands.push_back(std::move(command));
  return commands;
}

INSTANTIATE_TEST_SUITE_P(Openers, HostileInput, ::testing::ValuesIn(hostile_openers()),
                         hostile_test_name);

// The table's values put a NUL after a relative name; after a name that
// exists, where the system would read the text cut short there, each of
// these names nothing and starts nothing.
TEST(HostileOpeners, ANulAfterANameThatExistsIsRefusedAndStartsNothing) {
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  FaultRepository repo;
  states::history(repo);
  RecordingPrograms programs;
  for (const auto* program : {"xdg-open", "code", "claude"}) programs.install(program);
  tool_configuration::initialize(repo.config());
  const auto cut = [](const fs::path& path) { return path.string() + std::string("\0x", 2); };
  Json settings = agent_settings();
  settings["claude"]["executablePath"] = cut(programs.bin() / "claude");
  const struct {
    std::string command;
    Json arguments;
    std::string refusal;
  } cases[] = {
      {"open_local_file",
       {{"path", cut(repo.path() / "a.txt")}},
       "local file path must not contain NUL, line feed or carriage return characters"},
      {"reveal_local_file",
       {{"path", cut(repo.path() / "a.txt")}},
       "local file path must not contain NUL, line feed or carriage return characters"},
      {"open_repository_in_ide", with_path(repo, {{"idePath", std::string("code\0x", 6)}}),
       "could not open IDE: the command line holds a NUL character"},
      {"open_worktree_file",
       with_path(repo, {{"filePath", "a.txt"},
                        {"lineNumber", nullptr},
                        {"idePath", cut(programs.bin() / "code")}}),
       "could not open editor: the command line holds a NUL character"},
      {"set_setup_tool_path",
       {{"tool", "gh"}, {"path", cut("/bin/sh")}},
       "Choose an existing executable using its full path"},
      {"select_setup_ssh_key",
       {{"path", cut(user_key(repo))}},
       "Choose an existing private key using its full path"},
      {"probe_claude_compatibility",
       {{"settings", settings}},
       "Claude Code executable was not found."},
  };
  TestApp app;
  for (const auto& c : cases) {
    const auto answer = app.call(c.command, c.arguments);
    EXPECT_EQ(answer ? "answered " + answer->dump() : answer.error(), c.refusal) << c.command;
  }
  EXPECT_TRUE(programs.calls().empty());
}

// The Claude Code probe runs in the temporary folder; a relative program
// path counts from the application's working folder, where it was found.
TEST(HostileOpeners, AProbeRunsTheRelativeProgramItFound) {
  const quorvanta::testing::ScopedToolConfiguration held_by_the_process;
  FaultRepository repo;
  RecordingPrograms programs;
  programs.install("claude");
  tool_configuration::initialize(repo.config());
  const auto working_directory = fs::current_path();
  fs::current_path(programs.bin().parent_path());
  Json settings = agent_settings();
  settings["claude"]["executablePath"] = "bin/claude";
  TestApp app;
  const auto answer = app.call("probe_claude_compatibility", {{"settings", settings}});
  fs::current_path(working_directory);
  ASSERT_TRUE(answer) << answer.error();
  // Besides its version checks, the probe's own start.
  const auto calls = programs.calls();
  EXPECT_TRUE(std::ranges::any_of(
      calls, [](const auto& call) { return !call.empty() && call.front() == "--print"; }))
      << calls.size() << " starts";
}

}  // namespace
}  // namespace quorvanta::testing::faults
