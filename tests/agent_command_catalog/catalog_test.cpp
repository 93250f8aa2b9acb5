/*
 * Tests front matter parsing directly and the command catalog through the app's
 * list_local_agent_commands call. Each catalog test builds a folder tree in a temporary directory,
 * points HOME into it and compares the listing with what those files should give. The order of the
 * answer is part of the expectation unless a test sorts it first or swaps two entries.
 */
#include "agent_command_catalog/agent_command_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::agent_command_catalog {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// A line is split at its first colon, and the value is trimmed and then loses the quotes at its
// ends, even unmatched ones: "x' gives x, while the inner quote of it's stays. Blanks inside the
// quotes are kept. When nothing is left, as with ''", there is no value.
TEST(FrontMatter, ReadsOneLineValuesBetweenTheMarkers) {
  struct Case {
    std::string text;
    std::string key;
    std::optional<std::string> expected;
  };
  // The first line has to be the marker, so text under "# Title" is not read, and a second marker
  // ends the search. Keys match with their case: "Name: big" and the line without a colon are
  // passed over before "name: small" is found.
  const Case cases[] = {
      {"---\nname: 'x'\n---\n", "name", "x"},
      {"---\nname: \"x\"\n---\n", "name", "x"},
      {"---\nname: \"x'\n---\n", "name", "x"},
      {"---\nname: it's\n---\n", "name", "it's"},
      {"---\nname: \" x \"\n---\n", "name", " x "},
      {"---\ndescription:\n---\n", "description", std::nullopt},
      {"---\ndescription: \"\"\nname: later\n", "description", std::nullopt},  // the first match ends the search
      {"---\ndescription: ''\"\n---\n", "description", std::nullopt},
      {"  ---  \r\n  name :  lint: fix \r\n---\r\n", "name", "lint: fix"},
      {"---\nName: big\nname\nname: small\n", "name", "small"},  // no closing marker needed
      {"---\n---\nname: after\n", "name", std::nullopt},
      {"# Title\n---\nname: x\n---\n", "name", std::nullopt},
      {"---\ndescription: |\n  more\n---\n", "description", "|"},
      {"", "name", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frontmatter_value(c.text, c.key), c.expected) << c.text;
  }
}

class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    // Keeps the real home directory of whoever runs the tests out of the listing.
    environment.set("HOME", home().string());
  }

  fs::path home() const { return dir / "home"; }

  // Without front matter the file has only a heading, so the skill's name has to come from its
  // folders.
  static void skill(const fs::path& file, const std::string& front_matter = "") {
    write_file(file, front_matter.empty() ? "# Skill\n" : "---\n" + front_matter + "\n---\nbody\n");
  }

  // (name, path relative to the temporary directory or "", kind) of each entry.
  std::vector<std::vector<std::string>> entries(const std::string& provider, const fs::path& cwd) {
    const auto answer = app.call("list_local_agent_commands",
                                 {{"provider", provider}, {"cwd", cwd.string()}});
    EXPECT_TRUE(answer) << answer.error();
    std::vector<std::vector<std::string>> found;
    for (const auto& entry : *answer) {
      const auto path = entry["path"].get<std::string>();
      // Made relative to the temporary directory, whose own path is not known beforehand. Fixed
      // entries have no file and keep the empty path.
      found.push_back({entry["name"].get<std::string>(),
                       path.empty() ? "" : fs::path(path).lexically_relative(dir.path()).string(),
                       entry["kind"].get<std::string>()});
    }
    return found;
  }

  std::vector<std::string> names(const std::string& provider, const fs::path& cwd) {
    std::vector<std::string> found;
    for (const auto& entry : entries(provider, cwd)) found.push_back(entry[0]);
    return found;
  }

  // Members are destroyed in reverse order: app first, then environment, then the directory. app
  // is constructed before SetUp sets HOME, so the expected listings need HOME to be read later
  // than that.
  testing::TempDirectory dir;
  testing::ScopedEnvironment environment;
  testing::TestApp app;
};

// The walk goes from the working directory upwards and stops at HOME when that lies on the way,
// which is why above-home is missing from the first listing. From outside HOME it goes on through
// the parents, so above-home appears and HOME's commands follow it. The fixed entries plugin and
// reload-plugins close each list.
TEST_F(Catalog, NearerDirectoriesComeFirstAndTheHomeDirectoryLast) {
  write_file(home() / "src/app/.claude/commands/in-app.md", "x");
  write_file(home() / "src/.claude/commands/in-src.md", "x");
  write_file(home() / ".claude/commands/in-home.md", "x");
  write_file(dir / ".claude/commands/above-home.md", "x");
  EXPECT_EQ(names("claude", home() / "src/app"),
            (std::vector<std::string>{"in-app", "in-src", "in-home", "plugin", "reload-plugins"}));

  write_file(dir / "srv/app/.claude/commands/srv-app.md", "x");
  write_file(dir / "srv/.claude/commands/srv.md", "x");
  EXPECT_EQ(names("claude", dir / "srv/app"),
            (std::vector<std::string>{"srv-app", "srv", "above-home", "in-home", "plugin",
                                      "reload-plugins"}));

  // A working directory that does not exist adds nothing of its own.
  EXPECT_EQ(names("claude", dir / "missing/app"),
            (std::vector<std::string>{"above-home", "in-home", "plugin", "reload-plugins"}));
}

TEST_F(Catalog, TheFirstEntryFoundUnderANameWins) {
  const auto project = home() / "work";
  skill(project / ".claude/skills/review/SKILL.md", "description: project review");
  skill(home() / ".claude/skills/review/SKILL.md", "description: user review");
  // In one base directory a skill comes before a command of the same name.
  skill(project / ".claude/skills/deploy/SKILL.md");
  write_file(project / ".claude/commands/deploy.md", "x");
  // A user's command replaces the fixed entry of its name.
  write_file(home() / ".claude/commands/plugin.md", "---\ndescription: my plugins\n---\n");

  // Called directly because names and entries leave out the description, which shows whose file
  // won.
  const auto answer = app.call("list_local_agent_commands",
                               {{"provider", "claude"}, {"cwd", project.string()}});
  ASSERT_TRUE(answer) << answer.error();
  const Json expected = Json::parse(R"([
    {"name":"review","path":"PROJECT/.claude/skills/review/SKILL.md","description":"project review","kind":"skill"},
    {"name":"deploy","path":"PROJECT/.claude/skills/deploy/SKILL.md","description":null,"kind":"skill"},
    {"name":"plugin","path":"HOME/.claude/commands/plugin.md","description":"my plugins","kind":"command"},
    {"name":"reload-plugins","path":"","description":"Reload installed plugins, skills, and commands","kind":"command"}
  ])");
  auto text = expected.dump();
  for (const auto& [marker, value] : {std::pair{std::string("PROJECT"), project.string()},
                                      std::pair{std::string("HOME"), home().string()}}) {
    // Each search starts again from the beginning, so the loop ends only if the path put in does
    // not contain the marker itself. Capitals keep the folder name "home" from matching.
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
      text.replace(at, marker.size(), value);
    }
  }
  // The two skills may be listed in either order within their folder.
  auto listed = *answer;
  if (listed[0]["name"] == "deploy") std::swap(listed[0], listed[1]);
  EXPECT_EQ(listed, Json::parse(text));
}

TEST_F(Catalog, SkillAndCommandNamesFollowTheirFiles) {
  const auto base = home() / ".claude";
  skill(base / "skills/team/review/SKILL.md");
  skill(base / "skills/SKILL.md");  // needs a front-matter name to be listed
  skill(base / "skills/named/SKILL.md", "name: \"lint\"");
  skill(base / "skills/other.md");
  write_file(base / "commands/git/commit.md", "x");
  write_file(base / "commands/notes.old.md", "x");
  write_file(base / "commands/README.md", "x");
  write_file(base / "commands/notes.MD", "x");
  write_file(base / "commands/bad.md", "\xff\xfe");  // not UTF-8
  auto found = names("claude", home());
  // The order of files in a folder is not fixed. In byte order README comes before the lower-case
  // names.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"README", "git:commit", "lint", "notes.old", "plugin",
                                             "reload-plugins", "team:review"}));
}

TEST_F(Catalog, WalksEightLevelsDeepAndNeverThroughLinks) {
  const auto skills = home() / ".claude/skills";
  // A SKILL.md in the eighth folder is listed; the next one lies in a ninth folder and is not.
  skill(skills / "1/2/3/4/5/6/7/8/SKILL.md");
  skill(skills / "a/2/3/4/5/6/7/8/9/SKILL.md");
  skill(dir / "elsewhere/linked/SKILL.md");
  // Were this link followed, a skill named link:linked would be listed.
  fs::create_directory_symlink(dir / "elsewhere", skills / "link");
  // A source folder that is itself a link is read.
  skill(dir / "agent-skills/shared/SKILL.md");
  fs::create_directories(home() / ".agents");
  fs::create_directory_symlink(dir / "agent-skills", home() / ".agents/skills");

  EXPECT_EQ(names("claude", home()),
            (std::vector<std::string>{"1:2:3:4:5:6:7:8", "plugin", "reload-plugins"}));
  EXPECT_EQ(names("codex", home()), (std::vector<std::string>{"shared"}));
}

// The name in plugin.json is trimmed for skills but used as written for commands, so " tools "
// gives both tools:format and " tools :db:migrate". A front matter name replaces the folder name
// after the prefix, as format does for fmt.
TEST_F(Catalog, PluginSkillsAndCommandsTakeThePluginName) {
  const auto cache = home() / ".claude/plugins/cache";
  const auto tools = cache / "market/tools/1.0";
  write_file(tools / ".claude-plugin/plugin.json", R"({"name":" tools "})");
  skill(tools / "skills/fmt/SKILL.md", "name: format");
  skill(tools / "skills/lint/SKILL.md");
  write_file(tools / "commands/db/migrate.md", "---\ndescription: migrate\n---\n");
  // Without plugin.json: skills by their folder names, no commands.
  const auto bare = cache / "market/bare/2.0";
  // Without plugin.json the front matter name does not count either: the skill is listed as check.
  skill(bare / "skills/check/SKILL.md", "name: ignored");
  write_file(bare / "commands/run.md", "x");
  // A blank plugin name is no name for skills, but prefixes commands.
  const auto blank = cache / "market/blank/3.0";
  write_file(blank / ".claude-plugin/plugin.json", R"({"name":"  "})");
  skill(blank / "skills/blank-skill/SKILL.md");
  write_file(blank / "commands/go.md", "x");

  auto found = entries("claude", home());
  // Entries compare by name first, and a blank sorts before letters, so "  :go" leads the list.
  std::sort(found.begin(), found.end());
  const std::string t = "home/.claude/plugins/cache/market/";
  EXPECT_EQ(found, (std::vector<std::vector<std::string>>{
                       {"  :go", t + "blank/3.0/commands/go.md", "command"},
                       {" tools :db:migrate", t + "tools/1.0/commands/db/migrate.md", "command"},
                       {"blank-skill", t + "blank/3.0/skills/blank-skill/SKILL.md", "skill"},
                       {"check", t + "bare/2.0/skills/check/SKILL.md", "skill"},
                       {"plugin", "", "command"},
                       {"reload-plugins", "", "command"},
                       {"tools:format", t + "tools/1.0/skills/fmt/SKILL.md", "skill"},
                       {"tools:lint", t + "tools/1.0/skills/lint/SKILL.md", "skill"},
                   }));
}

// Codex lists .agents/skills before .codex/skills, and neither the file in .codex/commands nor a
// fixed entry shows up. Provider names match with their case, so "Claude" finds nothing; the call
// still succeeds and answers an empty list.
TEST_F(Catalog, CodexReadsItsOwnFoldersAndOtherProvidersNothing) {
  skill(home() / "app/.agents/skills/a/SKILL.md");
  skill(home() / "app/.codex/skills/b/SKILL.md");
  skill(home() / "app/.claude/skills/c/SKILL.md");
  write_file(home() / "app/.codex/commands/d.md", "x");
  auto codex = names("codex", home() / "app");
  EXPECT_EQ(codex, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names("Claude", home() / "app"), std::vector<std::string>{});
  EXPECT_EQ(names("", home() / "app"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvanta::agent_command_catalog
