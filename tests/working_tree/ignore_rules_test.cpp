/*
 * Checks how a path becomes a `.gitignore` pattern and how `add_working_tree_path_to_gitignore`
 * writes that pattern. The pattern function is tested alone on plain strings, while the
 * `Gitignore` tests send the command to a real repository and read the file back byte for byte.
 * Inode numbers and permission bits tell a replaced file from an untouched one. Refused calls must
 * leave the existing bytes as they were.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "working_tree/ignore_rules.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The leading slash ties the pattern to the folder of the ignore file and also takes away the
// special meaning of a first `#` or `!`, which therefore need no backslash. Of several trailing
// spaces just the last is escaped, so "a  b  " ends in a bare space, a backslash and a space. A
// final slash stays.
TEST(GitignorePattern, AnchorsAndEscapesThePath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src/main.c", "/src/main.c"},   {"a*b.txt", "/a\\*b.txt"},
      {"data[1].csv", "/data\\[1].csv"}, {"what?\\", "/what\\?\\\\"},
      {"#notes", "/#notes"},           {"!keep", "/!keep"},
      {"x ", "/x\\ "},                 {"a  b  ", "/a  b \\ "},
      {"build/", "/build/"},           {"", "/"},
  };
  for (const auto& [path, pattern] : cases) {
    EXPECT_EQ(gitignore_pattern_for_path(path), pattern) << path;
  }
}

class Gitignore : public ::testing::Test {
 protected:
  // `new.txt` stays untracked on purpose: an unchanged tracked file is refused, as `Refusals`
  // shows with `tracked.txt`.
  void SetUp() override {
    repo.commit("base", {{"tracked.txt", "t\n"}});
    write_file(repo.path() / "new.txt", "n\n");
  }

  commands::Answer add(const std::string& file_path) {
    return repo.call("add_working_tree_path_to_gitignore", {{"filePath", file_path}});
  }
  std::string ignore_file() const { return read_file(repo.path() / ".gitignore"); }

  testing::WorkingTreeRepository repo;
};

TEST_F(Gitignore, AppendsTheAnchoredPattern) {
  struct Case {
    std::string existing;  // "-" for no ignore file
    std::string expected;
  };
  // A last line without an ending is completed first, or the new pattern would run into it; in the
  // CRLF file both endings become CRLF. "/new.txt " with its trailing space and "new.txt" without
  // the slash do not count as the pattern being there already.
  const std::vector<Case> cases = {
      {"-", "/new.txt\n"},
      {"*.log\n", "*.log\n/new.txt\n"},
      {"*.log", "*.log\n/new.txt\n"},
      {"*.log\r\n*.tmp", "*.log\r\n*.tmp\r\n/new.txt\r\n"},
      {"/new.txt \nnew.txt\n", "/new.txt \nnew.txt\n/new.txt\n"},
  };
  for (const auto& test : cases) {
    if (test.existing == "-") {
      fs::remove(repo.path() / ".gitignore");
    } else {
      write_file(repo.path() / ".gitignore", test.existing);
    }
    const auto answer = add("new.txt");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    EXPECT_EQ(ignore_file(), test.expected) << test.existing;
  }
  // Git now ignores the file.
  EXPECT_EQ(repo.git({"status", "--porcelain", "--", "new.txt"}), "");
}

TEST_F(Gitignore, SamePatternTwiceWritesOnce) {
  write_file(repo.path() / ".gitignore", "/new.txt\r\n");
  struct stat before {};
  // Replacing the file through a rename would give it another inode, so an equal number shows it
  // was not replaced. The existing line ends in CRLF and still counts as the same pattern.
  ASSERT_EQ(::stat((repo.path() / ".gitignore").c_str(), &before), 0);
  ASSERT_TRUE(add("new.txt"));
  struct stat after {};
  ASSERT_EQ(::stat((repo.path() / ".gitignore").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ignore_file(), "/new.txt\r\n");
}

TEST_F(Gitignore, RewritesThroughATemporarySibling) {
  write_file(repo.path() / ".gitignore", "*.log\n");
  ::chmod((repo.path() / ".gitignore").c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat((repo.path() / ".gitignore").c_str(), &before), 0);
  ASSERT_TRUE(add("new.txt"));
  struct stat after {};
  ASSERT_EQ(::stat((repo.path() / ".gitignore").c_str(), &after), 0);
  // A new inode shows the file was replaced rather than written in place, so the 0640 mode had to
  // be carried over to the new one.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(repo.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{".git", ".gitignore", "new.txt", "tracked.txt"}));
}

TEST_F(Gitignore, FoldersAndNestedIgnoreFiles) {
  // A wholly ignored folder is listed as one path ending with "/".
  write_file(repo.path() / ".git/info/exclude", "build/\n");
  write_file(repo.path() / "build/out/a.o", "o\n");
  write_file(repo.path() / "docs/.gitignore", "*.tmp\n");
  ASSERT_TRUE(add("build/"));
  ASSERT_TRUE(add("docs/.gitignore"));
  EXPECT_EQ(ignore_file(), "/build/\n/docs/.gitignore\n");
}

TEST_F(Gitignore, Refusals) {
  write_file(repo.path() / ".gitignore", "*.log\n");
  // The file really exists, so the refusal comes from its name and not from its absence.
  write_file(repo.path() / "line\nbreak", "x\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".gitignore", "cannot add .gitignore to itself"},
      {"line\nbreak", "file paths must not contain NUL, line feed or carriage return characters"},
      {"tracked.txt", "selected file is no longer changed: tracked.txt"},
      {"/etc/passwd",
       "path is not a plain relative path inside the working tree: /etc/passwd"},
  };
  for (const auto& [file_path, text] : cases) {
    const auto answer = add(file_path);
    ASSERT_FALSE(answer) << file_path;
    EXPECT_EQ(answer.error(), text);
  }
  EXPECT_EQ(ignore_file(), "*.log\n");

  // In UTF-8 the byte 0xE9 opens a three-byte sequence, but a line feed follows, so the text is
  // invalid and must be neither converted nor extended.
  write_file(repo.path() / ".gitignore", "caf\xe9\n");
  const auto invalid = add("new.txt");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(ignore_file(), "caf\xe9\n");
}

}  // namespace
}  // namespace quorvanta::working_tree
