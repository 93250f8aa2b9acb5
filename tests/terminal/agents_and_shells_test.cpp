/*
 * Checks which agent programs and shells are found, how an agent session is started and which
 * locale the terminal gets. Scripts written into the fixture's directories stand in for the
 * programs, and changes to settings, PATH and SHELL decide which of them discovery sees. Commands
 * go through app.call, whose answers and error texts are compared as they are. A started session
 * is followed through its events to its end before the files it wrote are read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "desktop/terminal_shells.hpp"
#include "terminal/terminal_environment.hpp"
#include "terminal_fixture.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;
using Agents = testing::TerminalFixture;

// The claude script lies outside PATH and can be reached only by its configured path, while codex
// lies on PATH and is found without one.
TEST_F(Agents, AvailabilityFollowsTheSettings) {
  testing::write_script(bin() / "codex", "exit 0\n");
  testing::write_script(dir / "tools/claude", "exit 0\n");
  const auto claude = (dir / "tools/claude").string();
  const auto codex = (bin() / "codex").string();
  struct Case {
    Json settings;
    Json answer;
  };
  // A disabled agent gets false and a null path even though its file exists. Spaces around a path
  // are trimmed, and a path of nothing but spaces counts as empty, so codex is searched on PATH.
  // The last row gives the settings as arrays, read in field order: [true, ""] is an enabled agent
  // with an empty path, and claude is then not found because PATH does not hold it.
  const std::vector<Case> cases{
      {{{"claude", {{"enabled", false}, {"executablePath", claude}}},
        {"codex", {{"enabled", true}, {"executablePath", ""}}}},
       {{"claude", false}, {"claudePath", nullptr}, {"codex", true}, {"codexPath", codex}}},
      {{{"claude", {{"enabled", true}, {"executablePath", " " + claude + " "}}},
        {"codex", {{"enabled", true}, {"executablePath", "   "}}}},
       {{"claude", true}, {"claudePath", claude}, {"codex", true}, {"codexPath", codex}}},
      // A configured path is not searched; a missing one is simply not found.
      {{{"claude", {{"enabled", true}, {"executablePath", (dir / "tools").string()}}},
        {"codex", {{"enabled", true}, {"executablePath", "/nowhere/codex"}}}},
       {{"claude", false}, {"claudePath", nullptr}, {"codex", false}, {"codexPath", nullptr}}},
      {Json::array({Json::array({true, ""}), Json::array({false, ""})}),
       {{"claude", false}, {"claudePath", nullptr}, {"codex", false}, {"codexPath", nullptr}}},
  };
  for (const auto& [settings, answer] : cases) {
    EXPECT_EQ(app.call("query_available_agents", {{"settings", settings}}), answer) << settings;
  }
  // Both agents and both of their fields are required, even for an agent without a configured
  // path. In the array form the length is what gets reported, although the numbers and the boolean
  // inside are no agent settings either.
  const std::vector<std::pair<Json, std::string>> refused{
      {{{"claude", {{"enabled", true}, {"executablePath", ""}}}}, "missing field `codex`"},
      {{{"claude", {{"enabled", true}}}, {"codex", {{"enabled", true}, {"executablePath", ""}}}},
       "missing field `executablePath`"},
      {Json::array({true}), "invalid length 1, expected struct AgentDetectionSettings with 2 elements"},
      {Json::array({1, 2, 3}), "invalid length 3, expected fewer elements in array"},
  };
  for (const auto& [settings, reason] : refused) {
    const auto answer = app.call("query_available_agents", {{"settings", settings}});
    ASSERT_FALSE(answer) << settings;
    // The error has to name the argument at fault and end with the reason; the wording between the
    // two is left open.
    EXPECT_NE(answer.error().find("`settings`"), std::string::npos) << answer.error();
    EXPECT_TRUE(answer.error().ends_with(": " + reason)) << answer.error();
  }
}

TEST_F(Agents, AgentStartsFindTheProgramAndRefuseResumeIdsThatReadAsOptions) {
  const auto cwd = dir.path().string();
  // Agent and resume ID are passed as Json so that a test can send null, an empty string or the
  // object form of an agent.
  auto start_agent = [&](const std::string& id, Json agent, Json resume) {
    return app.call("start_agent_session", {{"sessionId", id},
                                            {"cwd", cwd},
                                            {"agent", std::move(agent)},
                                            {"resumeSessionId", std::move(resume)}});
  };
  // The program is looked for before the session ID is judged.
  EXPECT_EQ(start_agent("bad id", "claude", nullptr).error(), "claude is not available on PATH");
  // The log carries a short reason code for the failed start, not the message returned to the
  // caller.
  EXPECT_NE(diagnostics().find(" terminal_start_failed reason=agent_not_on_path"),
            std::string::npos);
  // Agent names are matched in exact case.
  EXPECT_NE(start_agent("a", "Claude", nullptr).error().find("unknown variant `Claude`"),
            std::string::npos);

  const auto marker = dir / "started";
  // The script writes each argument followed by a comma, so the file shows where one argument ends
  // and the next begins, and its mere existence shows that the program ran.
  testing::write_script(bin() / "claude",
                        "printf '%s,' \"$@\" > '" + marker.string() + "'; printf done\n");
  testing::write_script(bin() / "codex", "printf '%s,' \"$@\" > '" + marker.string() + "'\n");
  // Both programs can be found from here on, so these refusals come from the resume ID alone. An
  // empty ID is an error, unlike null, which asks for no resume.
  EXPECT_EQ(start_agent("a", "claude", "").error(),
            "agent resume session ID must be between 1 and 256 bytes");
  // An ID with a leading dash would reach the agent's command line as an option.
  for (const std::string resume : {"--help", "-x"}) {
    EXPECT_EQ(start_agent("a", "codex", resume).error(),
              "agent resume session ID cannot begin with '-'");
  }
  // A refused start must neither run the program nor send an event.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(app.events.events().empty());

  // Claude takes the ID after a --resume option, codex after a resume subcommand. Waiting for the
  // end of the session makes sure the script has finished writing the marker.
  ASSERT_EQ(start_agent("a", "claude", "abc-1"), Json(nullptr));
  until_end("a");
  EXPECT_EQ(testing::read_file(marker), "--resume,abc-1,");
  // An agent may also be given as an object with a null value, which means the same as the plain
  // string.
  ASSERT_EQ(start_agent("b", {{"codex", nullptr}}, "abc-1"), Json(nullptr));
  until_end("b");
  EXPECT_EQ(testing::read_file(marker), "resume,abc-1,");
}

TEST_F(Agents, TheTerminalLocaleComesFromLcAllThenLangThenTheDefault) {
  struct Case {
    // An absent value unsets the variable and an empty string sets it to nothing; the rows show
    // that both are passed over.
    std::optional<std::string> lc_all, lang;
    std::string locale;
  };
  for (const auto& [lc_all, lang, locale] : std::vector<Case>{
           {std::nullopt, std::nullopt, "en_US.UTF-8"},
           {"", "de_DE.UTF-8", "de_DE.UTF-8"},
           {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"},
           {"", "", "en_US.UTF-8"},
       }) {
    lc_all ? environment.set("LC_ALL", *lc_all) : environment.unset("LC_ALL");
    lang ? environment.set("LANG", *lang) : environment.unset("LANG");
    const auto variables = terminal_environment();
    // The count and the two positions are fixed here, so a variable added or moved in the
    // environment list fails this test. LANG and LC_ALL get the same value even if only one was
    // set: the second row yields de_DE.UTF-8 for both.
    ASSERT_EQ(variables.size(), 8u);
    EXPECT_EQ(variables[6], (std::pair<std::string, std::string>{"LANG", locale}));
    EXPECT_EQ(variables[7], (std::pair<std::string, std::string>{"LC_ALL", locale}));
  }
}

TEST_F(Agents, InstalledShellsComeOncePerPathSortedByNameThenPath) {
  for (const char* name : {"bash", "zsh", "fish"}) testing::write_script(bin() / name, "exit 0\n");
  testing::write_file(dir / "plain", "");  // no execute bit
  // The link leads to zsh but keeps its own entry, because shells are told apart by their path and
  // not by the file behind it.
  fs::create_symlink(bin() / "zsh", dir / "zsh-link");
  const auto shells_file = dir / "shells";
  // Of these lines only zsh and zsh-link give a shell. Trailing comments, spaces and the carriage
  // return are cut off, while the relative path, the file without execute bit, the directory and
  // the missing file are dropped.
  testing::write_file(shells_file, "# comment\n\n" + (bin() / "zsh").string() + "   # login\r\n" +
                                       "relative/sh\n" + (dir / "zsh-link").string() + "\n" +
                                       (dir / "plain").string() + "\n" + dir.path().string() +
                                       "\n/nowhere/sh\n");
  // Fish is named by SHELL, and bash is in neither the file nor SHELL, so it can come only from
  // the PATH directory. Zsh is in both the file and that directory and must still appear once.
  environment.set("PATH", bin().string()).set("SHELL", (bin() / "fish").string());
  // Has to follow the changes to PATH and SHELL, as in the fixture's SetUp, so that the lookup
  // works from the new values.
  discovery_cache::advance();
  const auto shells = desktop::installed_terminal_shells(shells_file);
  const std::vector<desktop::TerminalShell> expected{
      {"bash", (bin() / "bash").string()},
      {"fish", (bin() / "fish").string()},
      {"zsh", (bin() / "zsh").string()},
      {"zsh-link", (dir / "zsh-link").string()},
  };
  // Shells of the system directories come on top; ours must be among them in this order.
  std::vector<desktop::TerminalShell> ours;
  for (const auto& shell : shells) {
    if (shell.path.starts_with(dir.path().string())) ours.push_back(shell);
  }
  EXPECT_EQ(ours, expected);
  // The order is checked over the whole list, system shells included, since the filter above would
  // hide a misplaced one.
  EXPECT_TRUE(std::ranges::is_sorted(shells, [](const auto& a, const auto& b) {
    return std::tie(a.name, a.path) < std::tie(b.name, b.path);
  }));

  // An unset SHELL falls back to /bin/sh, but an empty one is handed on as it is.
  environment.unset("SHELL");
  EXPECT_EQ(Json(desktop::discover_terminal_shells(shells_file))["defaultShell"], "/bin/sh");
  environment.set("SHELL", "");
  EXPECT_EQ(Json(desktop::discover_terminal_shells(shells_file))["defaultShell"], "");
}

}  // namespace
}  // namespace quorvanta::terminal
