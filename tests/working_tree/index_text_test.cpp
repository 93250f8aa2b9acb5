/*
 * Tests reading and writing a file's lines in Git's index and in the working tree. The index tests
 * use a repository and confirm content and file mode through Git commands; the working-tree tests
 * need just a temporary directory. Lines are passed with their endings attached. Writes keep an
 * existing file's mode, and a failed working-tree write must leave the old content in place.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/git_fixture.hpp"
#include "working_tree/index_text.hpp"
#include "working_tree/worktree_text.hpp"

namespace quorvanta::working_tree::patch {
namespace {

using testing::read_file;
using testing::write_file;

// `ls-files -s` prints the six-digit mode first. Without `:(literal)`, "a*" would act as a
// wildcard and also match "a!run.sh", which sorts earlier, so its 100755 would be returned
// instead.
std::string mode_of(const testing::GitFixture& repo, const std::string& path) {
  return repo.git({"ls-files", "-s", "--", ":(literal)" + path}).substr(0, 6);
}

TEST(IndexText, ReadsAndWritesTheExactPath) {
  testing::GitFixture repo;
  write_file(repo.path() / "a!run.sh", "#!/bin/sh\n");
  std::filesystem::permissions(repo.path() / "a!run.sh", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  repo.git({"add", "a!run.sh"});
  repo.commit("base", {{"a*", "star\n"}, {"a.txt", "plain\n"}, {"1:a.txt", "colon\n"}});
  ASSERT_EQ(mode_of(repo, "a!run.sh"), "100755");

  // Names that Git would read as a pattern or as a stage number.
  EXPECT_EQ(read_index_text(repo.path(), "1:a.txt").value(), LineList{"colon\n"});
  ASSERT_TRUE(write_index_text(repo.path(), "a*", {"star\n", "more\n"}));
  EXPECT_EQ(repo.git({"show", ":0:a*"}), "star\nmore\n");
  EXPECT_EQ(mode_of(repo, "a*"), "100644");
  // Writing "a*" must not have reached the other names that start with "a".
  EXPECT_EQ(repo.git({"show", ":0:a!run.sh"}), "#!/bin/sh\n");

  // An executable keeps its mode; a new path gets the regular one.
  ASSERT_TRUE(write_index_text(repo.path(), "a!run.sh", {"#!/bin/sh\n", "true\n"}));
  EXPECT_EQ(mode_of(repo, "a!run.sh"), "100755");
  ASSERT_TRUE(write_index_text(repo.path(), "fresh.txt", {"x\n"}));
  EXPECT_EQ(mode_of(repo, "fresh.txt"), "100644");

  const auto missing = read_index_text(repo.path(), "nothing.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "path 'nothing.txt' has no staged copy");
  // A lone 0xE9 byte is a letter in Latin-1 but not valid UTF-8.
  write_file(repo.path() / "latin1.txt", "caf\xe9\n");
  repo.git({"add", "latin1.txt"});
  EXPECT_EQ(read_index_text(repo.path(), "latin1.txt").error().message(),
            "line actions require UTF-8 text files");
}

TEST(WorktreeText, WritesKeepTheModeAndReplaceTheFileWhole) {
  testing::TempDirectory directory;
  const auto file = directory / "run.sh";
  write_file(file, "one\ntwo\n");
  std::filesystem::permissions(file, std::filesystem::perms(0750));
  ASSERT_TRUE(write_worktree_text(file, {"one\n", "TWO\n"}));
  EXPECT_EQ(read_file(file), "one\nTWO\n");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0750U);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                          std::filesystem::directory_iterator()),
            1);

  const auto missing = read_worktree_text(directory / "gone.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "could not read working-tree file: No such file or directory (os error 2)");
}

// A write that fails part-way (here: the file-size limit is reached) leaves
// the old file as it was and no temporary file behind.
TEST(WorktreeText, AFailedWriteLeavesTheOldFileWhole) {
  testing::TempDirectory directory;
  const auto file = directory / "big.txt";
  // The old 2,000 bytes fit under the 4,096-byte limit set below and the new 10,000 do not.
  const std::string old_text(2000, 'o');
  write_file(file, old_text);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process; with the signal ignored, the write call
  // returns an error instead.
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // The hard limit stays as it was, so the process is allowed to raise the soft one again.
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The result is stored and checked after the limit and handler are restored, because a failing
  // ASSERT returns at once and would leave the limit in force for later tests.
  const auto written = write_worktree_text(file, {std::string(10'000, 'n')});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message().rfind("could not write working-tree file: ", 0), 0U);
  EXPECT_EQ(read_file(file), old_text);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace quorvanta::working_tree::patch
