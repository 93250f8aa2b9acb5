// The user's settings that change what Git prints (signatures, decorations,
// prefixes, colours, quoting, encodings, hunk joining, rename detection,
// untracked files …) leave every read the same: each is set alone in the
// user's global configuration, and pages, details, patches, blame, status,
// stashes, lost commits and the reference listing answer as without it, on
// the library reads and on the command line. So do the variables of git(1)
// that change what Git prints, set alone in the program's environment, and
// the staging of a hunk and of a line with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commit_details/blame_cache.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

void run_keygen(const fs::path& key) {
  support::ProcessSpec spec;
  spec.program = "ssh-keygen";
  spec.arguments = {"-q", "-t", "ed25519", "-N", "", "-C", "signer", "-f", key.string()};
  const auto output = support::run_process(spec);
  ASSERT_TRUE(output && output->status.success()) << (output ? output->stderr_bytes : output.error());
}

// History with a signed commit, a rename, a file named outside ASCII, a
// signed tag merged into main, a Latin-1 commit, a copy, a stash and a lost
// commit with messages outside ASCII, a changed file with two hunks, a
// changed file whose name Git quotes, an untracked one in a folder and a
// staged rename.
struct Shape {
  std::string signed_commit;
  std::string merge;
  std::string latin1;
  std::string copy;
  std::string stash;
};

// Fourteen lines; changing lines 2 and 12 makes two hunks nine lines apart,
// which diff.interHunkContext of three or more would join.
std::string numbered(std::string_view tag) {
  std::string text;
  for (int line = 1; line <= 14; ++line) text += std::string(tag) + " line " + std::to_string(line) + "\n";
  return text;
}

std::string two_lines_changed(std::string_view tag) {
  auto text = numbered(tag);
  for (const int line : {2, 12}) {
    const auto old_line = std::string(tag) + " line " + std::to_string(line) + "\n";
    text.replace(text.find(old_line), old_line.size(), "\xc3\xa4ndert " + std::to_string(line) + "\n");
  }
  return text;
}

const std::string kQuotedName = "\xc3\xb6 dir/na\xc3\xafve \"q\".txt";
// Quoted by Git only while core.quotePath is on: a read that does not take
// names NUL-separated answers differently with the setting off.
const std::string kNonAsciiName = "gr\xc3\xbc\xc3\x9f" "e.txt";

Shape make_history(GitFixture& repo, const fs::path& key) {
  const std::vector<std::string> signing = {"-c", "gpg.format=ssh", "-c",
                                            "user.signingKey=" + key.string()};
  const auto with_signing = [&](std::vector<std::string> arguments) {
    auto all = signing;
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  };
  repo.commit("base", {{"a.txt", "one\ntwo\n\nthree\n"},
                       {"dir/b.txt", "b1\nb2\nb3\nb4\nb5\n"},
                       {"na\xc3\xafve.txt", "n\n"}});
  testing::write_file(repo.path() / "a.txt", "one\nTWO\n\nthree\nfour\n");
  repo.git({"mv", "dir/b.txt", "dir/c.txt"});
  repo.git({"add", "a.txt"});
  repo.git(with_signing({"commit", "-q", "-S", "-m", "signed change"}));
  Shape shape;
  shape.signed_commit = testing::trimmed(repo.git({"rev-parse", "HEAD"}));
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic work \xc3\xbc", {{"na\xc3\xafve.txt", "n\nm\n"}});
  repo.git(with_signing({"tag", "-s", "-m", "release", "v1"}));
  repo.git({"checkout", "-q", "main"});
  repo.commit("main work", {{"dir/c.txt", "b1\nb2\nb3\nb4\nb5\nb6\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge v1", "v1"});
  shape.merge = testing::trimmed(repo.git({"rev-parse", "HEAD"}));
  // A commit recorded in ISO-8859-1, message and author.
  testing::write_file(repo.path() / "latin.txt", two_lines_changed("latin"));
  repo.git({"add", "latin.txt"});
  repo.git({"-c", "i18n.commitEncoding=ISO-8859-1", "commit", "-q", "-m", "Caf\xe9 r\xe9sum\xe9",
            "--author=J\xf6rg M\xfcller <jm@example.com>"});
  shape.latin1 = testing::trimmed(repo.git({"rev-parse", "HEAD"}));
  // A copy, its source changed in the same commit.
  repo.commit("base of the copy",
              {{"two.txt", numbered("two")}, {kQuotedName, numbered("q")}, {kNonAsciiName, numbered("g")}});
  testing::write_file(repo.path() / "two copy.txt", numbered("two"));
  testing::write_file(repo.path() / "two.txt", numbered("two") + "two line 15\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "\xc3\x9cn\xc3\xaf" "code: kopiert"});
  shape.copy = testing::trimmed(repo.git({"rev-parse", "HEAD"}));
  // A stash and a lost commit.
  testing::write_file(repo.path() / "two.txt", two_lines_changed("two"));
  repo.git({"stash", "push", "-q", "-m", "r\xc3\xa9serve \xc3\xbcn\xc3\xaf" "code"});
  shape.stash = testing::trimmed(repo.git({"rev-parse", "stash@{0}"}));
  repo.commit("verlorene \xc3\x84nderung", {{"lost.txt", "x\n"}});
  repo.git({"reset", "-q", "--hard", "HEAD~1"});

  testing::write_file(repo.path() / "two.txt", two_lines_changed("two"));
  testing::write_file(repo.path() / kQuotedName, two_lines_changed("q"));
  testing::write_file(repo.path() / kNonAsciiName, two_lines_changed("g"));
  testing::write_file(repo.path() / "a.txt", "one\nTWO\n\nthree\nfour\nfive\n");
  fs::create_directories(repo.path() / "sub" / "deeper");
  testing::write_file(repo.path() / "sub" / "deeper" / "n\xc3\xbc.txt", "new\n");
  repo.git({"mv", "na\xc3\xafve.txt", "moved na\xc3\xafve.txt"});
  return shape;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every read's answer (or error), with the repository's location and the
// status's stat-based fingerprint left out.
std::map<std::string, std::string> read_everything(const GitFixture& repo, const Shape& shape) {
  testing::TestApp app;
  const auto path = repo.path().string();
  const std::vector<std::pair<std::string, Json>> reads = {
      {"query_commit_history",
       {{"query", ""}, {"cursor", nullptr}, {"limit", 50}, {"generation", 1},
        {"pinnedBranches", Json::array()}}},
      {"query_anchored_commit_history",
       {{"query", ""}, {"target", shape.merge}, {"limit", 2}, {"generation", 1},
        {"pinnedBranches", Json::array()}}},
      {"query_commit_details", {{"commit", shape.signed_commit}, {"generation", 1}}},
      {"query_commit_details", {{"commit", shape.merge}, {"generation", 1}}},
      {"query_commit_file_patch",
       {{"commit", shape.signed_commit}, {"filePath", "a.txt"}, {"whitespace", "show"},
        {"generation", 1}}},
      {"query_commit_file_patch",
       {{"commit", shape.signed_commit}, {"filePath", "dir/c.txt"}, {"oldPath", "dir/b.txt"},
        {"whitespace", "show"}, {"generation", 1}}},
      {"query_line_blame",
       {{"revision", "HEAD"}, {"filePath", "a.txt"}, {"startLine", 1}, {"endLine", 5},
        {"generation", 1}}},
      {"query_working_tree_status", {{"generation", 1}}},
      {"query_working_tree_file_patch",
       {{"filePath", "a.txt"}, {"staged", false}, {"whitespace", "show"}, {"generation", 1}}},
      {"query_repository_references", {{"query", ""}}},
      {"plan_commit_message_edit", {{"commit", shape.signed_commit}}},
      {"query_commit_details", {{"commit", shape.latin1}, {"generation", 1}}},
      {"query_line_blame",
       {{"revision", "HEAD"}, {"filePath", "latin.txt"}, {"startLine", 1}, {"endLine", 14},
        {"generation", 1}}},
      {"query_commit_details", {{"commit", shape.copy}, {"generation", 1}}},
      {"query_commit_file_patch",
       {{"commit", shape.copy}, {"filePath", "two copy.txt"}, {"oldPath", "two.txt"},
        {"whitespace", "show"}, {"generation", 1}}},
      {"query_working_tree_file_patch",
       {{"filePath", "two.txt"}, {"staged", false}, {"whitespace", "show"}, {"generation", 1}}},
      {"query_working_tree_file_patch",
       {{"filePath", kQuotedName}, {"staged", false}, {"whitespace", "show"}, {"generation", 1}}},
      {"query_working_tree_file_patch",
       {{"filePath", "moved na\xc3\xafve.txt"}, {"staged", true}, {"whitespace", "show"},
        {"generation", 1}}},
      {"query_working_tree_file_patch",
       {{"filePath", "sub/deeper/n\xc3\xbc.txt"}, {"staged", false}, {"whitespace", "show"},
        {"generation", 1}}},
      {"list_stashes", Json::object()},
      {"query_stash_details",
       {{"reference", "stash@{0}"}, {"expectedCommit", shape.stash}, {"generation", 1}}},
      {"query_stash_file_patch",
       {{"reference", "stash@{0}"}, {"expectedCommit", shape.stash}, {"filePath", "two.txt"},
        {"whitespace", "show"}, {"generation", 1}}},
      {"list_reflog", Json::object()},
  };
  std::map<std::string, std::string> answers;
  for (const auto& [name, arguments] : reads) {
    auto with_path = arguments;
    with_path["path"] = path;
    auto answer = app.call(name, with_path);
    std::string text;
    if (answer) {
      if (answer->is_object()) answer->erase("fingerprint");
      text = answer->dump(1);
    } else {
      text = "error: " + answer.error();
    }
    answers[name + " " + arguments.dump()] = replace_all(std::move(text), path, "<repository>");
  }
  return answers;
}

struct UserSetting {
  const char* key;
  const char* value;
};

const UserSetting kUserSettings[] = {
    {"log.showSignature", "true"},         {"log.decorate", "full"},
    {"log.abbrevCommit", "true"},          {"log.showRoot", "false"},
    {"log.follow", "true"},                {"format.pretty", "format:%h %s"},
    {"diff.noprefix", "true"},             {"diff.mnemonicPrefix", "true"},
    {"diff.relative", "true"},             {"diff.renames", "copies"},
    {"diff.suppressBlankEmpty", "true"},   {"color.ui", "always"},
    {"core.quotePath", "false"},           {"status.showUntrackedFiles", "no"},
    {"status.renames", "false"},           {"i18n.logOutputEncoding", "ISO-8859-1"},
    {"i18n.commitEncoding", "ISO-8859-1"}, {"diff.interHunkContext", "10"},
    {"diff.renames", "false"},             {"diff.context", "10"},
};

// Each setting on each read path: the library reads where they serve (the
// default), and the command line alone.
class OutputSettings : public ::testing::TestWithParam<std::tuple<const char*, UserSetting>> {};

TEST_P(OutputSettings, LeaveEveryReadAsItIs) {
  const auto& [read_path, setting] = GetParam();
  commit_details::patch::removed_line_blame_cache().set_wait(std::chrono::seconds(30));
  testing::TempDirectory keys;
  const auto key = keys.path() / "signing";
  run_keygen(key);

  GitFixture template_repo;
  const auto shape = make_history(template_repo, key);
  testing::ScopedEnvironment backend;
  if (std::string_view(read_path) == "cli") backend.set("QUORVANTA_READ_BACKEND", "cli");
  const auto expected = read_everything(template_repo, shape);
  // The reads compared are right to begin with: the status counts the two
  // changed lines of each file whose name Git quotes (a read that lost -z
  // would answer as wrongly with the setting as without it).
  for (const auto& [read, answer] : expected) {
    if (!read.starts_with("query_working_tree_status")) continue;
    const auto entries = Json::parse(answer)["entries"];
    for (const auto& name : {kQuotedName, kNonAsciiName}) {
      const auto entry = std::ranges::find_if(entries, [&](const Json& e) { return e["path"] == name; });
      ASSERT_NE(entry, entries.end()) << name;
      EXPECT_EQ((*entry)["unstagedAdditions"], 2) << name;
      EXPECT_EQ((*entry)["unstagedDeletions"], 2) << name;
    }
  }

  // A copy of its own, so that nothing the first reads left behind answers.
  GitFixture repo;
  fs::remove_all(repo.path());
  fs::copy(template_repo.path(), repo.path(), fs::copy_options::recursive);
  repo.git({"config", "--global", setting.key, setting.value});
  const auto answers = read_everything(repo, shape);
  for (const auto& [read, answer] : expected) {
    EXPECT_EQ(answers.at(read), answer) << read;
  }
}

std::string setting_test_name(const ::testing::TestParamInfo<OutputSettings::ParamType>& info) {
  const auto& [read_path, setting] = info.param;
  std::string name = std::string(read_path) + "_" + setting.key + "_" + setting.value;
  for (auto& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Reads, OutputSettings,
                         ::testing::Combine(::testing::Values("default", "cli"),
                                            ::testing::ValuesIn(kUserSettings)),
                         setting_test_name);


// A hunk and a line staged from the working tree's patches, and what the
// index then holds of them, read without any variable set.
std::map<std::string, std::string> stage_hunk_and_line(
    const GitFixture& repo, std::optional<testing::ScopedEnvironment>& variables) {
  std::map<std::string, std::string> results;
  {
    testing::TestApp app;
    const auto path = repo.path().string();
    const auto answer_text = [](const commands::Answer& answer) {
      return answer ? answer->dump(1) : "error: " + answer.error();
    };
    results["hunk"] = answer_text(app.call("apply_working_tree_hunk", {{"path", path},
                                                                       {"filePath", "two.txt"},
                                                                       {"staged", false},
                                                                       {"hunkIndex", 1},
                                                                       {"action", "stage"},
                                                                       {"expectedFingerprint", nullptr}}));
    const auto patch = app.call("query_working_tree_file_patch", {{"path", path},
                                                                  {"filePath", "a.txt"},
                                                                  {"staged", false},
                                                                  {"whitespace", "show"},
                                                                  {"generation", 1}});
    Json added;
    if (patch) {
      for (const auto& line : (*patch)["patch"]["lines"]) {
        if (line["content"] == "+five") added = line;
      }
    }
    results["line"] = answer_text(app.call(
        "apply_working_tree_line",
        {{"path", path}, {"filePath", "a.txt"}, {"staged", false}, {"line", added}, {"action", "stage"}}));
  }
  variables.reset();
  results["index"] = repo.git({"diff", "--cached", "--", "two.txt", "a.txt"});
  return results;
}

struct OutputVariable {
  const char* name;
  const char* value;  // "<script>": a program that writes a diff of its own
};

const OutputVariable kOutputVariables[] = {
    {"GIT_DIFF_OPTS", "-u0"},
    {"GIT_DIFF_OPTS", "--unified=9"},
    {"GIT_EXTERNAL_DIFF", "<script>"},
    {"GIT_DIFF_PATH_COUNTER", "7"},
    {"GIT_DIFF_PATH_TOTAL", "9"},
    {"GIT_LITERAL_PATHSPECS", "1"},
    {"GIT_GLOB_PATHSPECS", "1"},
    {"GIT_NOGLOB_PATHSPECS", "1"},
    {"GIT_ICASE_PATHSPECS", "1"},
    {"GIT_NOTES_DISPLAY_REF", "refs/notes/other"},
    {"GIT_PRINT_SHA1_ELLIPSIS", "yes"},
};

class OutputVariables : public ::testing::TestWithParam<OutputVariable> {};

TEST_P(OutputVariables, LeaveEveryReadAndStagingAsTheyAre) {
  const auto& variable = GetParam();
  commit_details::patch::removed_line_blame_cache().set_wait(std::chrono::seconds(30));
  testing::TempDirectory keys;
  const auto key = keys.path() / "signing";
  run_keygen(key);
  const auto script = keys.path() / "external-diff";
  testing::write_script(script, "echo external diff of \"$1\"\n");

  GitFixture template_repo;
  const auto shape = make_history(template_repo, key);
  // Notes that a log or a commit shown would add where asked to.
  template_repo.git({"notes", "--ref=refs/notes/other", "add", "-m", "a note", shape.signed_commit});
  // A changed file whose name differs from a.txt's in case alone.
  testing::write_file(template_repo.path() / "A.TXT", "upper\n");
  template_repo.git({"add", "A.TXT"});
  template_repo.git({"commit", "-q", "-m", "upper case", "--", "A.TXT"});
  testing::write_file(template_repo.path() / "A.TXT", "UPPER\n");
  // Every GIT_ variable sends the reads to the command line: the reads
  // without one are read there too.
  testing::ScopedEnvironment backend;
  backend.set("QUORVANTA_READ_BACKEND", "cli");
  // Copies of their own, so that nothing the reads left behind answers.
  GitFixture plain;
  GitFixture repo;
  for (const auto* copy : {&plain, &repo}) {
    fs::remove_all(copy->path());
    fs::copy(template_repo.path(), copy->path(), fs::copy_options::recursive);
  }
  const auto expected = read_everything(plain, shape);
  std::optional<testing::ScopedEnvironment> none;
  const auto expected_staging = stage_hunk_and_line(plain, none);

  std::optional<testing::ScopedEnvironment> variables;
  variables.emplace();
  const std::string value = std::string_view(variable.value) == "<script>" ? script.string() : variable.value;
  variables->set(variable.name, value);
  const auto answers = read_everything(repo, shape);
  for (const auto& [read, answer] : expected) {
    EXPECT_EQ(answers.at(read), answer) << read;
  }
  EXPECT_EQ(stage_hunk_and_line(repo, variables), expected_staging);
}

std::string variable_test_name(const ::testing::TestParamInfo<OutputVariables::ParamType>& info) {
  std::string name = std::string(info.param.name) + "_" + info.param.value;
  for (auto& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Reads, OutputVariables, ::testing::ValuesIn(kOutputVariables),
                         variable_test_name);

}  // namespace
}  // namespace quorvanta
