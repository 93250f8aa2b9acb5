// What the program reads and writes, run as the window runs it, on a
// repository with non-ASCII names and messages, a Latin-1 commit, a rename
// and a copy, a stash, a lost commit and working-tree changes: right with
// Git's default settings, a commit of the program's recorded in the encoding
// its message is in whatever the user set, and counts that follow Git's own
// where the user's setting changes Git's answer on purpose. (That every read
// answers the same under each output setting is the table of
// tests/faults/output_settings_test.cpp.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/temp_directory.hpp"
#include "working_tree/working_tree_repository.hpp"

namespace quorvanta::testing {
namespace {

using namespace std::string_literals;

// Twelve lines; a change of lines 2 and 12 makes two hunks nine lines apart
// (joined only when diff.interHunkContext reaches three).
std::string numbered(std::string_view tag) {
  std::string text;
  for (int line = 1; line <= 14; ++line) text += std::string(tag) + " line " + std::to_string(line) + "\n";
  return text;
}

std::string with_lines_changed(std::string text, std::string_view tag) {
  for (const int line : {2, 12}) {
    const auto old_line = std::string(tag) + " line " + std::to_string(line) + "\n";
    text.replace(text.find(old_line), old_line.size(), "ändert " + std::to_string(line) + "\n");
  }
  return text;
}

const std::string kQuoted = "ö dir/naïve \"q\".txt";

// The repository every row reads, built before any setting is written.
void build(WorkingTreeRepository& repo) {
  repo.commit("Erste Änderung — café",
              {{"a.txt", numbered("a")}, {kQuoted, numbered("q")}, {"b.txt", numbered("b")},
               {"keep.txt", numbered("keep")}, {"blame.txt", numbered("blame")}});
  // A Latin-1 commit: message and author in ISO-8859-1, recorded as such.
  write_file(repo.path() / "blame.txt", with_lines_changed(numbered("blame"), "blame"));
  repo.git({"-c", "i18n.commitEncoding=ISO-8859-1", "commit", "-q", "-a", "-m",
            "Caf\xe9 r\xe9sum\xe9", "--author=J\xf6rg M\xfcller <jm@example.com>"});
  // A rename and a copy (its source changed in the same commit).
  repo.git({"mv", "keep.txt", "kept ü.txt"});
  write_file(repo.path() / "a copy.txt", numbered("a"));
  write_file(repo.path() / "a.txt", numbered("a") + "a line 15\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "Ünïcode: umbenannt und kopiert"});
  // A stash whose change has two hunks.
  write_file(repo.path() / "a.txt", with_lines_changed(numbered("a") + "a line 15\n", "a"));
  repo.git({"stash", "push", "-q", "-m", "réserve ünïcode"});
  // A lost commit.
  repo.commit("verlorene Änderung ü", {{"lost.txt", "x\n"}});
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  // Working-tree changes: the stashed change again, a changed file whose
  // name Git quotes, a staged pure rename and an untracked file.
  write_file(repo.path() / "a.txt", with_lines_changed(numbered("a") + "a line 15\n", "a"));
  write_file(repo.path() / kQuoted, with_lines_changed(numbered("q"), "q"));
  repo.git({"mv", "b.txt", "b ü.txt"});
  write_file(repo.path() / "neu ü.txt", "eins\nzwei\n");
}

Json patch_request(std::string file, bool staged) {
  return {{"filePath", std::move(file)}, {"staged", staged}, {"whitespace", "show"}, {"generation", 1}};
}

void write_user_setting(const WorkingTreeRepository& repo, const std::string& key, const std::string& value) {
  repo.git({"config", "--global", key, value});
}

TEST(ProgramOutputFormat, DefaultSettingsReadNamesRenamesAndTextRight) {
  WorkingTreeRepository repo;
  build(repo);
  const auto status = repo.call("query_working_tree_status", {{"generation", 1}});
  ASSERT_TRUE(status) << status.error();
  for (const auto& entry : (*status)["entries"]) {
    const std::string path = entry["path"];
    SCOPED_TRACE(path);
    if (path == kQuoted) {
      EXPECT_EQ(entry["unstagedAdditions"], 2);
      EXPECT_EQ(entry["unstagedDeletions"], 2);
    }
    if (path == "b ü.txt") {
      EXPECT_EQ(entry["oldPath"], "b.txt");
      EXPECT_EQ(entry["stagedAdditions"], 0);
      EXPECT_EQ(entry["stagedDeletions"], 0);
    }
  }
  const auto untracked = repo.call("query_working_tree_file_patch", patch_request("neu ü.txt", false));
  ASSERT_TRUE(untracked) << untracked.error();
  EXPECT_EQ(untracked->dump().find(repo.root().path().string()), std::string::npos) << untracked->dump();

  const auto blame = repo.call("query_line_blame", {{"revision", repo.id("HEAD")}, {"filePath", "blame.txt"},
                                                   {"startLine", 2}, {"endLine", 2}, {"generation", 1}});
  ASSERT_TRUE(blame) << blame.error();
  EXPECT_EQ((*blame)["lines"][0]["authorName"], "Jörg Müller");
  EXPECT_EQ((*blame)["lines"][0]["subject"], "Café résumé");
  const auto stashes = repo.call("list_stashes");
  ASSERT_TRUE(stashes) << stashes.error();
  EXPECT_NE(stashes->dump().find("réserve ünïcode"), std::string::npos) << stashes->dump();
  const auto lost = repo.call("list_reflog");
  ASSERT_TRUE(lost) << lost.error();
  EXPECT_NE(lost->dump().find("verlorene Änderung ü"), std::string::npos) << lost->dump();

  // One change, three places: the working tree, the stash and a commit of it
  // show the same hunks.
  const auto hunk_headers = [](const Json& answer) {
    std::vector<std::string> headers;
    for (const auto& line : answer["patch"]["lines"]) {
      if (line["kind"] == "hunk") headers.push_back(line["content"]);
    }
    return headers;
  };
  const auto working = repo.call("query_working_tree_file_patch", patch_request("a.txt", false));
  const auto stashed = repo.call("query_stash_file_patch", {{"reference", "stash@{0}"},
                                                            {"expectedCommit", repo.id("stash@{0}")},
                                                            {"filePath", "a.txt"}, {"whitespace", "show"},
                                                            {"generation", 1}});
  ASSERT_TRUE(working && stashed);
  repo.git({"commit", "-q", "-m", "a", "--", "a.txt"});
  const auto committed = repo.call("query_commit_file_patch", {{"commit", repo.id("HEAD")}, {"filePath", "a.txt"},
                                                              {"whitespace", "show"}, {"generation", 1}});
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(hunk_headers(*working).size(), 2u);
  EXPECT_EQ(hunk_headers(*working), hunk_headers(*stashed));
  EXPECT_EQ(hunk_headers(*working), hunk_headers(*committed));
}

// The program hands Git its messages in UTF-8; the commit says so, whatever
// encoding the user records their own commits in.
TEST(ProgramOutputFormat, TheProgramsCommitRecordsItsMessageAsItIs) {
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"i18n.commitEncoding", "ISO-8859-1"}, {"i18n.logOutputEncoding", "ISO-8859-1"}}) {
    SCOPED_TRACE(key);
    WorkingTreeRepository repo;
    repo.commit("base", {{"a.txt", "a\n"}});
    write_user_setting(repo, key, value);
    write_file(repo.path() / "a.txt", "b\n");
    repo.git({"add", "a.txt"});
    const auto committed = repo.call("commit_working_tree", {{"title", "Cömmit"}, {"description", "Bëschreibung"},
                                                             {"amend", false}, {"sign", false}, {"skipHooks", false}});
    ASSERT_TRUE(committed) << committed.error();
    EXPECT_EQ(repo.git({"log", "-1", "--encoding=UTF-8", "--format=%s%n%b"}), "Cömmit\nBëschreibung\n\n");
    const auto details = repo.call("query_commit_details", {{"commit", repo.id("HEAD")}, {"generation", 1}});
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ((*details)["commit"]["subject"], "Cömmit") << details->dump();
  }
}

// The user's choice of diff algorithm changes Git's own line counts on
// purpose: the status counts as Git does under it.
TEST(ProgramOutputFormat, CountsFollowTheChosenAlgorithmAsGitsDo) {
  WorkingTreeRepository repo;
  build(repo);
  write_user_setting(repo, "diff.algorithm", "histogram");
  const auto status = repo.call("query_working_tree_status", {{"generation", 1}});
  ASSERT_TRUE(status) << status.error();
  const auto& entries = (*status)["entries"];
  for (const auto& path : std::vector<std::string>{"a.txt", kQuoted}) {
    SCOPED_TRACE(path);
    const auto entry = std::ranges::find_if(entries, [&](const Json& e) { return e["path"] == path; });
    ASSERT_NE(entry, entries.end());
    const auto numstat = repo.git({"diff", "--numstat", "-z", "--", path});
    EXPECT_EQ(numstat, std::to_string((*entry)["unstagedAdditions"].get<int>()) + "\t" +
                           std::to_string((*entry)["unstagedDeletions"].get<int>()) + "\t" + path + "\0"s);
  }
}

}  // namespace
}  // namespace quorvanta::testing
