/*
 * Checks how the list of Claude models is found: from a cached catalog file if one is usable,
 * otherwise from the quoted names in claude's help text. Two tests hand text straight to the
 * parsers. The fixture tests place catalog files in a private home, install a claude script that
 * answers the version and help runs, and count calls() to see which of those runs took place. The
 * last test calls the query function directly, so that it can pass a short time bound.
 */
#include "commands/claude_models.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "commands/claude_stand_in.hpp"
#include "hosting/gh_stand_in.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::commands {
namespace {

using Models = std::vector<std::string>;
using testing::write_file;

// The models text is pasted in as raw JSON, which lets a case supply an object where an array
// belongs.
std::string catalog(const std::string& models, const std::string& extra = "") {
  return R"({"catalog":{"config":{"models":)" + models + "}}" + extra + "}";
}

TEST(ClaudeModelsFromCatalog, PicksUsableIdentifiersInCatalogOrder) {
  struct Case {
    std::string text;
    std::string installed;
    Models expected;
  };
  const std::string versioned = catalog(R"([
      {"id":"claude-same","min_claude_code_version":"2.1.3"},
      {"id":"claude-ten","min_claude_code_version":"2.1.10"},
      {"id":"claude-two","min_claude_code_version":"2"},
      {"id":"claude-four-parts","min_claude_code_version":"2.1.3.1"},
      {"id":"claude-plus","min_claude_code_version":"+2.+1"},
      {"id":"claude-x","min_claude_code_version":"2.x"},
      {"id":"claude-gap","min_claude_code_version":"2..1"},
      {"id":"claude-numeric-minimum","min_claude_code_version":2.5},
      {"id":"claude-free"}])");
  // In the third case, "claude" lacks the hyphen, "Claude-big" has a capital, 7 isn't a string,
  // one entry has no id and "claude-s" isn't an object, so all are passed over. The repeated
  // claude-a is listed once, and "claude-" is enough by itself. The empty installed version does
  // no harm there because no entry sets a minimum.
  const Case cases[] = {
      {"not json", "2.1.3", {}},
      {catalog(R"({"id":"claude-a"})"), "2.1.3", {}},  // models is an object
      {catalog(R"([{"id":"claude"},{"id":"Claude-big"},{"id":7},{"name":"claude-x"},
                   {"id":"claude-"},{"id":"claude-a"},{"id":"claude-a"},"claude-s"])"),
       "",
       {"claude-", "claude-a"}},
      {versioned, "2.1.3",
       {"claude-same", "claude-two", "claude-plus", "claude-numeric-minimum", "claude-free"}},
      // An unreadable installed version meets no minimum.
      {versioned, "", {"claude-numeric-minimum", "claude-free"}},
      {versioned, "2.1.3-beta", {"claude-numeric-minimum", "claude-free"}},
      {versioned, "2.1.10", {"claude-same", "claude-ten", "claude-two", "claude-four-parts",
                             "claude-plus", "claude-numeric-minimum", "claude-free"}},
      {versioned, "2.1", {"claude-two", "claude-plus", "claude-numeric-minimum", "claude-free"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(claude_models_from_catalog(c.text, c.installed), c.expected)
        << c.text << " with " << c.installed;
  }
}

TEST(ClaudeModelsFromHelp, ReadsTheQuotedNamesOfTheModelParagraph) {
  struct Case {
    std::string help;
    Models expected;
  };
  // A quoted name is refused for a capital ('Big'), a space ('a b'), parentheses ('x(y)') or a dot
  // ('v1.2'), and also when it is empty or its closing quote is missing ('two). Digits and hyphens
  // are fine. The option must be the whole word, alone or followed by "=": --modeled and --models
  // start no paragraph.
  const Case cases[] = {
      // The worked example: the apostrophe of "model's" opens a refused
      // candidate that ends where claude-x-2 opens.
      {"Options:\n  --model <model>  Model alias (e.g. 'fast' or 'deep'), or a model's full name "
       "(e.g. 'claude-x-2')\n  --other  x\n",
       {"fast", "deep", "claude-x-2"}},
      // Continuation lines, blank lines and a --model-list option belong to
      // the paragraph; the next other option ends it.
      {"  --model=<name>  Use 'opus'\r\n\r\n     or 'sonnet' ('opus' again)\r\n"
       "  --model-list  'haiku'\r\n  --verbose  'late'\r\n",
       {"opus", "sonnet", "haiku"}},
      // Only the first line with a --model word starts a paragraph.
      {"usage: claude [--models 'no']\n  --model  'first'\n  -p  print\n  --model  'second'\n",
       {"first"}},
      {"  --model  'Big' 'a b' 'x(y)' 'v1.2' 'claude-' '' 'claude-3-x'\n", {"claude-", "claude-3-x"}},
      {"  --model=x 'one' 'two\n", {"one"}},
      {"  --modeled 'x'\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(claude_models_from_help(c.help), c.expected) << c.help;
}

class ClaudeModels : public testing::ClaudeStandIn {
 protected:
  // The base SetUp comes first because it points HOME at the private directory and clears
  // CLAUDE_CONFIG_DIR, which together make catalogs() the folder that is searched.
  void SetUp() override {
    ClaudeStandIn::SetUp();
    std::filesystem::create_directories(catalogs());
  }

  std::filesystem::path catalogs() const { return home() / ".claude/cache/model-catalog"; }

  // Claude Code 2.1.3 whose help offers 'helpmodel'.
  void install(const std::string& version_run = "echo '2.1.3 (Claude Code)'",
               const std::string& help_run = "echo \"  --model  'helpmodel'\"") const {
    // Each argument becomes the body of a case branch, so it must be shell text that can be
    // followed by ";;". Every run is recorded before its branch starts, even one that then fails
    // or hangs.
    install_claude("case \"$1\" in\n--version) " + version_run + " ;;\n--help) " + help_run +
                   " ;;\nesac\n");
  }

  // fetched_at goes in without quotes, unlike the other two, so a test can write a negative
  // number, a fraction or a quoted string there.
  static std::string cc_catalog(const std::string& fetched_at, const std::string& id,
                                const std::string& surface = "cc") {
    return R"({"fetchedAt":)" + fetched_at + R"(,"catalog":{"surface":")" + surface +
           R"(","config":{"models":[{"id":")" + id + R"("}]}}})";
  }

  // A failed answer is reported and then read as an empty list, because the ASSERT macros can't be
  // used in a function that returns a value.
  Models models(const std::string& executable_path = "") {
    const auto answer = app.call("query_claude_models", {{"executablePath", executable_path}});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? answer->get<Models>() : Models{};
  }
};

TEST_F(ClaudeModels, TheNewestCatalogWithModelsWins) {
  install();
  write_file(catalogs() / "old.json", cc_catalog("100", "claude-old"));
  write_file(catalogs() / "new.json", cc_catalog("200", "claude-new"));
  // Newer, but nothing in it suits 2.1.3.
  write_file(catalogs() / "future.json",
             R"({"fetchedAt":300,"catalog":{"surface":"cc","config":{"models":[
                 {"id":"claude-next","min_claude_code_version":"3"}]}}})");
  // Newer, but not a usable catalog.
  write_file(catalogs() / "negative.json", cc_catalog("-1", "claude-negative"));
  // Each catalog from here on would beat 200 with its 1500 or 900 if its flaw were overlooked: a
  // time written as a fraction, a time given as text, a surface other than cc, an extension in
  // capitals, or a place in a subfolder.
  write_file(catalogs() / "fraction.json", cc_catalog("1.5e3", "claude-fraction"));
  write_file(catalogs() / "text.json", cc_catalog("\"900\"", "claude-text"));
  write_file(catalogs() / "web.json", cc_catalog("900", "claude-web", "web"));
  write_file(catalogs() / "capitals.JSON", cc_catalog("900", "claude-capitals"));
  std::filesystem::create_directories(catalogs() / "sub");
  write_file(catalogs() / "sub/deep.json", cc_catalog("900", "claude-deep"));
  // The spaces around the path must be stripped, or it would name no executable.
  EXPECT_EQ(models("  " + claude().string() + "  "), (Models{"claude-new"}));
  EXPECT_EQ(calls().size(), 1U);  // the version run only
}

TEST_F(ClaudeModels, ATieGoesToTheCatalogListedFirst) {
  install();
  write_file(catalogs() / "a.json", cc_catalog("100", "claude-a"));
  write_file(catalogs() / "b.json", cc_catalog("100", "claude-b"));
  // A directory listing has no guaranteed order, so the expected winner is read from the folder
  // itself. The stem leads to the id: a.json holds claude-a.
  const auto first = std::filesystem::directory_iterator(catalogs())->path().stem().string();
  EXPECT_EQ(models(), (Models{"claude-" + first}));
}

TEST_F(ClaudeModels, WithoutAUsableCatalogTheHelpTextDecides) {
  // No catalog folder at all.
  install();
  std::filesystem::remove_all(catalogs());
  EXPECT_EQ(models(), (Models{"helpmodel"}));
  ASSERT_EQ(calls().size(), 2U);
  EXPECT_EQ(calls()[1].back(), "--help");

  // A failed version run skips even a valid catalog; the help run's standard
  // error counts as part of the text.
  std::filesystem::create_directories(catalogs());
  write_file(catalogs() / "good.json", cc_catalog("100", "claude-good"));
  // Exit status 3 doesn't discard the help text. The indented line on standard error reads as a
  // continuation of the --model paragraph, so 'err' follows 'out'.
  install("exit 1", "echo \"  --model  'out'\"; echo \"    or 'err'\" >&2; exit 3");
  EXPECT_EQ(models(), (Models{"out", "err"}));

  // Help without a --model word gives nothing.
  install("exit 1", "echo 'usage: claude'");
  EXPECT_EQ(models(), Models{});
}

TEST_F(ClaudeModels, AnEmptyConfigFolderValueIsARelativePath) {
  install();
  // An empty value is not treated as unset: the search becomes the relative path
  // cache/model-catalog, resolved against the current directory, and not the folder under HOME.
  environment.set("CLAUDE_CONFIG_DIR", "");
  write_file(dir / "work/cache/model-catalog/x.json", cc_catalog("1", "claude-relative"));
  // The current directory belongs to the whole process, so it is put back before the comparison
  // and before the temporary directory goes away.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir / "work");
  const auto answer = models();
  std::filesystem::current_path(previous);
  EXPECT_EQ(answer, (Models{"claude-relative"}));
}

TEST_F(ClaudeModels, ABlankPathFindsClaudeOnThePathAndAMissingOneRunsNothing) {
  install();
  EXPECT_EQ(models(" \t"), (Models{"helpmodel"}));
  // A given path that doesn't exist is not replaced by the claude on PATH, which is still
  // installed at this point.
  EXPECT_EQ(models((dir / "nowhere/claude").string()), Models{});
  std::filesystem::remove(claude());
  EXPECT_EQ(models(), Models{});
  EXPECT_EQ(calls().size(), 2U);  // version and help of the first query
}

TEST_F(ClaudeModels, AHangingClaudeIsEndedAtTheBound) {
  // The version run hangs (with a descendant holding its output open), then
  // the help run hangs too: each ends at the bound, not before and not much
  // after.
  install("sleep 60 & echo $! > '" + (dir / "version-sleeper").string() + "'; wait",
          "sleep 60 & echo $! > '" + (dir / "help-sleeper").string() + "'; wait");
  const auto bound = std::chrono::milliseconds(1'000);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(query_claude_models("", bound), Models{});
  const auto took = std::chrono::steady_clock::now() - started;
  // Two hanging runs, one after the other, take at least 2 × 1 s. The upper limit of 4 s leaves
  // room for a slow machine yet is far below the 60 s sleep.
  EXPECT_GE(took, 2 * bound);
  EXPECT_LT(took, 2 * (2 * bound));
  EXPECT_EQ(calls().size(), 2U);
  for (const char* sleeper : {"version-sleeper", "help-sleeper"}) {
    // The sleep is a child of the script, so ending the script alone would leave it running. Both
    // recorded processes must be gone as well.
    const auto pid = std::stoi(testing::read_file(dir / sleeper));
    EXPECT_TRUE(testing::process_ends(pid)) << sleeper;
  }
}

}  // namespace
}  // namespace quorvanta::commands
