/*
 * Checks that remove_codex_exec_policy_rule deletes the saved rule for a command prefix from the
 * Codex rules file under the home directory. A test writes the file, sends the prefix as a JSON
 * array of words, then compares both the answer and the file's contents, because a refusal or a
 * failed write must leave the file as it was. The fixture points HOME at a temporary directory,
 * where rules() gives the path of the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::commands {
namespace {

namespace fs = std::filesystem;

// A rule matches only in this exact spelling, with a space after the comma between words. The
// tests use the same rule without that space as a line that must stay.
constexpr std::string_view kGitPush = R"(prefix_rule(pattern=["git", "push"], decision="allow"))";

// Success gives an empty string, so an unexpected success fails the comparison and error() is not
// called on an answer without one.
std::string failure_text(const Answer& answer) { return answer ? std::string() : answer.error(); }

mode_t mode_of(const fs::path& path) {
  // The zeroed struct makes a failed stat read as mode 0. The mask keeps the permission bits and
  // drops the file type.
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

class CodexRuleRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    // USERPROFILE is the fallback when HOME is unset, so it is cleared to keep the machine's own
    // value out of the tests.
    environment.set("HOME", (dir / "home").string()).unset("USERPROFILE");
  }

  fs::path rules() const { return dir / "home" / ".codex" / "rules" / "default.rules"; }

  Answer remove(Json prefix) {
    return app.call("remove_codex_exec_policy_rule", {{"commandPrefix", std::move(prefix)}});
  }

  testing::TempDirectory dir;
  testing::ScopedEnvironment environment;
  testing::TestApp app;
};

TEST_F(CodexRuleRemoval, RemovesEveryMatchingLineAndKeepsTheRest) {
  const std::string rule(kGitPush);
  struct Case {
    std::string name;
    Json prefix;
    std::string before;
    std::string after;
  };
  // Whitespace around a rule is ignored when matching. Kept lines are written back with plain line
  // feeds, so "a\r\n", the rule and "b\r\n" become "a\nb\n". The file ends in a line feed only if
  // it did before: "a\n" plus an unterminated rule leaves "a". Quotes and backslashes in a word
  // are escaped before the comparison, as they are in the saved line.
  const std::vector<Case> cases = {
      {"both copies, one indented", Json::array({"git", "push"}),
       "a\n" + rule + "\n" + "  " + rule + " \t\n" +
           R"(prefix_rule(pattern=["git","push"], decision="allow"))" + "\nb\n",
       "a\n" + std::string(R"(prefix_rule(pattern=["git","push"], decision="allow"))") + "\nb\n"},
      {"carriage returns", Json::array({"git", "push"}), "a\r\n" + rule + "\r\nb\r\n", "a\nb\n"},
      {"the only rule", Json::array({"git", "push"}), rule + "\n", ""},
      {"no final line feed", Json::array({"git", "push"}), "a\n" + rule, "a"},
      {"quote and backslash", Json::array({"say \"hi\"", "C:\\dir"}),
       R"(prefix_rule(pattern=["say \"hi\"", "C:\\dir"], decision="allow"))" + std::string("\nkeep\n"),
       "keep\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(rules(), c.before);
    EXPECT_EQ(remove(c.prefix), Json(nullptr));
    EXPECT_EQ(testing::read_file(rules()), c.after);
  }
}

TEST_F(CodexRuleRemoval, RefusalsLeaveTheFileAlone) {
  // The carriage return reveals any rewrite, since a successful removal would turn it into a plain
  // line feed. The rule lacks the space after the comma, so the prefix git push finds no match.
  const std::string untouched = std::string("a\r\n") +
                                R"(prefix_rule(pattern=["git","push"], decision="allow"))" + "\n";
  struct Case {
    Json prefix;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {Json::array(), "The saved command rule is invalid."},
      {Json::array({""}), "The saved command rule is invalid."},
      {Json::array({"git", ""}), "The saved command rule is invalid."},
      {Json::array({"git", "push"}), "That saved command rule no longer exists."},
  };
  for (const auto& c : cases) {
    testing::write_file(rules(), untouched);
    EXPECT_EQ(failure_text(remove(c.prefix)), c.answer) << c.prefix.dump();
    EXPECT_EQ(testing::read_file(rules()), untouched);
  }

  // The invalid prefix is refused before the file is looked for.
  fs::remove(rules());
  EXPECT_EQ(failure_text(remove(Json::array({""}))), "The saved command rule is invalid.");
  EXPECT_EQ(failure_text(remove(Json::array({"git"}))),
            "Could not read the saved Codex command rules: No such file or directory (os error 2)");
  // The byte 0xFF can't occur in valid UTF-8, so the file is refused as a whole.
  testing::write_file(rules(), "\xff\n");
  EXPECT_EQ(failure_text(remove(Json::array({"git"}))),
            "Could not read the saved Codex command rules: stream did not contain valid UTF-8");

  environment.unset("HOME");
  EXPECT_EQ(failure_text(remove(Json::array({"git"}))), "Could not locate the Codex rules directory.");
  // This is the same folder HOME named, so rules() still points at the file the command looks for.
  environment.set("USERPROFILE", (dir / "home").string());
  testing::write_file(rules(), std::string(kGitPush) + "\n");
  EXPECT_EQ(remove(Json::array({"git", "push"})), Json(nullptr));
  EXPECT_EQ(testing::read_file(rules()), "");
}

TEST_F(CodexRuleRemoval, ALinkedFileIsRewrittenWhereItLivesWithItsMode) {
  const fs::path target = dir / "dotfiles" / "codex.rules";
  testing::write_file(target, "a\n" + std::string(kGitPush) + "\n");
  ::chmod(target.c_str(), 0640);
  fs::create_directories(rules().parent_path());
  fs::create_symlink(target, rules());

  EXPECT_EQ(remove(Json::array({"git", "push"})), Json(nullptr));
  // Renaming a new file over the link would leave a regular file here and the old rules in the
  // target.
  EXPECT_TRUE(fs::is_symlink(rules()));
  EXPECT_EQ(testing::read_file(target), "a\n");
  EXPECT_EQ(mode_of(target), 0640u);
  // One entry means that no temporary file was left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CodexRuleRemoval, AFailedWriteKeepsTheOldRules) {
  const std::string before = "a\n" + std::string(kGitPush) + "\n";
  testing::write_file(rules(), before);
  // The temporary file cannot be created where a directory stands.
  fs::create_directories(rules().string() + ".quorvanta-tmp");
  const auto answer = remove(Json::array({"git", "push"}));
  EXPECT_EQ(failure_text(answer),
            "Could not update the saved Codex command rules: Is a directory (os error 21)");
  EXPECT_EQ(testing::read_file(rules()), before);
}

}  // namespace
}  // namespace quorvanta::commands
