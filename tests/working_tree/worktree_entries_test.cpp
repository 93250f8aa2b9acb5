/*
 * Runs the commands that create, rename and delete working tree entries against a real repository
 * on disk. The fixture's helpers reduce a command's answer to one string, so a test compares that
 * string with the expected text and then looks at the disk to see what changed or stayed. The disk
 * checks matter after a refusal, since the right text alone would not show that nothing was
 * created, moved or removed. Two tests stand apart: one checks the Git directory comparison on
 * plain paths, the other sends the commands to a bare repository.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "working_tree/worktree_entry_paths.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The numbers are Linux errno values, and the one for a non-empty directory differs on some other
// systems, so these texts tie the tests to Linux numbering.
constexpr const char* kMissing = "No such file or directory (os error 2)";
constexpr const char* kExists = "File exists (os error 17)";
constexpr const char* kNotEmpty = "Directory not empty (os error 39)";
// Rename and delete share this text for a path that breaks the naming rule, while the creating
// commands have their own texts in kCreations.
constexpr const char* kEntryOutside =
    "entry path must stay inside the repository worktree";
// Expected when the path is well formed but the state on disk forbids the rename, such as a taken
// target name or a link leading out.
constexpr const char* kCannotRename = "cannot rename the selected entry";
constexpr const char* kCannotDelete = "cannot delete the selected entry";

// One of the two creating commands with its argument key and refusal text.
struct Creation {
  const char* command;
  const char* key;
  const char* outside;
};
// The order matters: tests pick the file command as kCreations[0] and the directory command as
// kCreations[1].
const std::vector<Creation> kCreations{
    {"create_worktree_file", "filePath",
     "file path must stay inside the repository worktree"},
    {"create_worktree_directory", "directoryPath",
     "folder path must stay inside the repository worktree"},
};

class WorktreeEntries : public ::testing::Test {
 protected:
  WorktreeEntries() {
    repo.commit("base", {{"a.txt", "a\n"}, {"dir/inner.txt", "i\n"}});
    // The target is relative to the link's own folder, so it reaches this repository's .git. Tests
    // use it to get at the Git directory by a path whose spelling has no .git component.
    fs::create_directory_symlink(".git", at("link-to-dotgit"));
    write_file(outside / "secret.txt", "s\n");
  }

  fs::path at(const fs::path& relative) const { return repo.path() / relative; }

  // The answer's error text, or "ok" for a null answer.
  std::string outcome(const commands::Answer& answer) const {
    // A success with a value other than null becomes a text that matches no expectation here, so
    // it fails the comparison and shows the value.
    if (!answer) return answer.error();
    return answer->is_null() ? "ok" : "unexpected answer " + answer->dump();
  }
  std::string create(const Creation& creation, const std::string& entry) {
    return outcome(repo.call(creation.command, {{creation.key, entry}}));
  }
  std::string rename(const std::string& from, const std::string& to) {
    return outcome(repo.call("rename_worktree_entry", {{"oldPath", from}, {"newPath", to}}));
  }
  std::string remove(const std::string& entry, bool is_directory) {
    return outcome(
        repo.call("delete_worktree_entry", {{"entryPath", entry}, {"isDirectory", is_directory}}));
  }
  // Whether anything has the name, a dangling link too.
  bool present(const fs::path& relative) const {
    // symlink_status does not follow the last link, whereas fs::exists would report a dangling
    // link as absent. Links in the parent folders are still followed.
    return fs::symlink_status(at(relative)).type() != fs::file_type::not_found;
  }

  testing::WorkingTreeRepository repo;
  testing::TempDirectory outside;
};

TEST_F(WorktreeEntries, PathRuleRefusesTheSameNamesForEveryOperation) {
  // A real ".GIT" folder, so that only the rule keeps names below it out.
  fs::create_directory(at(".GIT"));
  // The rule goes by spelling, not by where the path ends up: "a/../b" would resolve to "b" and
  // the absolute path to new.txt lies inside the working tree, yet both are refused. A .git
  // component is matched in any letter case and also after a leading "./".
  const std::vector<std::string> refused{
      "",
      "  \t",
      at("new.txt").string(),
      "/tmp/new.txt",
      "a/../b",
      "..",
      "dir/..",
      ".git/hooks/pre-commit",
      "./.git/hooks/pre-commit",
      ".GIT/x",
      ".Git",
      ".git/hooks",
  };
  for (const auto& path : refused) {
    for (const auto& creation : kCreations) {
      EXPECT_EQ(create(creation, path), creation.outside) << creation.command << " " << path;
    }
    EXPECT_EQ(rename("a.txt", path), kEntryOutside) << path;
    // "moved" is an acceptable new name, so the refusal can only come from the old path; the line
    // above tests the other side with an existing source.
    EXPECT_EQ(rename(path, "moved"), kEntryOutside) << path;
    EXPECT_EQ(remove(path, false), kEntryOutside) << path;
    // Both values of isDirectory give the same text, so the naming rule is applied before the kind
    // of entry matters.
    EXPECT_EQ(remove(path, true), kEntryOutside) << path;
  }
  EXPECT_FALSE(present(".git/hooks/pre-commit"));
  EXPECT_FALSE(present(".GIT/x"));
  EXPECT_FALSE(present("moved"));
  EXPECT_TRUE(fs::exists(at(".git/hooks")));
  EXPECT_EQ(read_file(at("a.txt")), "a\n");
}

TEST_F(WorktreeEntries, PlainNamesAndHarmlessFormsAreAccepted) {
  // Creating does not make parent folders, so .github has to exist before .github/ci.yml can
  // succeed.
  fs::create_directory(at(".github"));
  // Each pair holds the path as sent and the path expected on disk. Doubled slashes and "."
  // components vanish, while the spaces around "padded" are kept as part of the name. ".gitignore"
  // and ".github" merely begin like .git, and "..." is an ordinary name.
  const std::vector<std::pair<std::string, fs::path>> accepted{
      {"./new.txt", "new.txt"},
      {"dir//b.txt", "dir/b.txt"},
      {".gitignore", ".gitignore"},
      {".github/ci.yml", ".github/ci.yml"},
      {"...", "..."},
      {".env", ".env"},
      {" padded ", " padded "},
      {"dir/./c.txt", "dir/c.txt"},
  };
  for (const auto& [entry, created] : accepted) {
    EXPECT_EQ(create(kCreations[0], entry), "ok") << entry;
    EXPECT_TRUE(fs::is_regular_file(at(created))) << entry;
    EXPECT_EQ(fs::file_size(at(created)), 0u) << entry;
  }
  // Nothing is staged: the new files are untracked.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
  // Searches for one line instead of comparing the whole output, because the other new files and
  // the fixture's link are untracked too.
  EXPECT_NE(repo.git({"status", "--porcelain"}).find("?? new.txt"), std::string::npos);
}

TEST_F(WorktreeEntries, CreateChecksTheFolderAndNeverReplaces) {
  fs::create_directory_symlink(outside.path(), at("outside-link"));
  fs::create_directory_symlink("dir", at("dir-link"));
  fs::create_symlink("missing-target", at("dangling"));
  // Both commands can share one set of cases because each case is a refusal: the first pass must
  // leave nothing behind that would change the answers of the second.
  for (const auto& creation : kCreations) {
    // A missing parent gives the system error, but a parent that is a file, or a link leading
    // outside or into .git, gives the command's own refusal. A dangling link counts as existing,
    // because the link itself already takes the name.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"no-such-folder/x", kMissing},
        {"a.txt", kExists},
        {"dir", kExists},
        {"dangling", kExists},
        {"a.txt/x", creation.outside},
        {"outside-link/x", creation.outside},
        {"link-to-dotgit/hooks/pre-commit", creation.outside},
        {"link-to-dotgit/x", creation.outside},
    };
    for (const auto& [entry, text] : cases) {
      EXPECT_EQ(create(creation, entry), text) << creation.command << " " << entry;
    }
  }
  EXPECT_FALSE(present("no-such-folder"));
  EXPECT_EQ(read_file(at("a.txt")), "a\n");
  // Following the dangling link while creating would have made its target, so the target's absence
  // shows that the link was left alone.
  EXPECT_FALSE(present("missing-target"));
  EXPECT_FALSE(fs::exists(outside / "x"));
  EXPECT_FALSE(present(".git/hooks/pre-commit"));
  EXPECT_FALSE(present(".git/x"));

  // A link to a folder of the working tree is followed.
  EXPECT_EQ(create(kCreations[0], "dir-link/via-link.txt"), "ok");
  EXPECT_TRUE(fs::is_regular_file(at("dir/via-link.txt")));
  EXPECT_EQ(create(kCreations[1], "dir/sub"), "ok");
  EXPECT_TRUE(fs::is_directory(at("dir/sub")));
  // Only the last component is created. "dir/sub" exists by now but "one" does not, so asking for
  // "two" fails on the missing parent.
  EXPECT_EQ(create(kCreations[1], "dir/sub/one/two"), kMissing);
}

TEST_F(WorktreeEntries, RenameMovesFilesFoldersAndLinks) {
  fs::create_symlink("a.txt", at("link"));
  fs::create_symlink("missing-target", at("dangling"));
  EXPECT_EQ(rename("a.txt", "b.txt"), "ok");
  // This must come before the next two renames, which need "moved" as their parent folder. The
  // trailing slash on the new name is accepted.
  EXPECT_EQ(rename("dir", "moved/"), "ok");
  // The link's target a.txt was renamed above, so the link already dangles here; the rename has to
  // act on the link without resolving it.
  EXPECT_EQ(rename("link", "moved/link"), "ok");
  EXPECT_EQ(rename("dangling", "moved/dangling"), "ok");

  EXPECT_FALSE(present("a.txt"));
  EXPECT_EQ(read_file(at("b.txt")), "a\n");
  EXPECT_EQ(read_file(at("moved/inner.txt")), "i\n");
  // The stored target text moves unchanged. Being relative, it now points at moved/a.txt, which
  // does not exist.
  EXPECT_EQ(fs::read_symlink(at("moved/link")), "a.txt");
  EXPECT_EQ(fs::read_symlink(at("moved/dangling")), "missing-target");
  EXPECT_FALSE(present("dir"));
  EXPECT_FALSE(present("link"));
  // The index is left alone.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
}

TEST_F(WorktreeEntries, RenameNeverReplacesOrLeavesTheWorkingTree) {
  write_file(at("b.txt"), "b\n");
  write_file(at("hook.sh"), "#!/bin/sh\n");
  fs::create_symlink("missing-target", at("dangling"));
  fs::create_directory_symlink(outside.path(), at("outside-link"));
  // A plain POSIX rename would silently replace an existing file or link, so the taken names need
  // a check of their own. A missing source gives the command's refusal, while a missing target
  // folder gives the system error. The link cases run in both directions, because moving something
  // out of .git or in from outside is refused as well.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"a.txt", "b.txt", kCannotRename},
      {"a.txt", "dir", kCannotRename},
      {"a.txt", "dangling", kCannotRename},
      {"a.txt", "a.txt", kCannotRename},
      {"nothing-here", "c.txt", kCannotRename},
      {"a.txt", "no-such-folder/a.txt", kMissing},
      {"a.txt", "outside-link/a.txt", kCannotRename},
      {"outside-link/secret.txt", "stolen.txt", kCannotRename},
      {"hook.sh", "link-to-dotgit/hooks/pre-commit", kCannotRename},
      {"link-to-dotgit/config", "config", kCannotRename},
      {"link-to-dotgit/hooks", "hooks", kCannotRename},
  };
  // The cases reuse a.txt as their source, so one rename that wrongly succeeded would upset those
  // after it.
  for (const auto& [from, to, text] : cases) {
    EXPECT_EQ(rename(from, to), text) << from << " -> " << to;
  }
  EXPECT_EQ(read_file(at("a.txt")), "a\n");
  EXPECT_EQ(read_file(at("b.txt")), "b\n");
  EXPECT_EQ(fs::read_symlink(at("dangling")), "missing-target");
  EXPECT_FALSE(present("missing-target"));
  EXPECT_FALSE(present(".git/hooks/pre-commit"));
  EXPECT_TRUE(fs::exists(at(".git/config")));
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  EXPECT_FALSE(present("stolen.txt"));
}

TEST_F(WorktreeEntries, DeleteRemovesOnlyTheKindAsked) {
  fs::create_directory(at("empty"));
  fs::create_symlink("a.txt", at("file-link"));
  fs::create_symlink(outside / "secret.txt", at("outside-link"));
  fs::create_symlink("missing-target", at("dangling"));
  // The order matters: "dir" is refused while it holds inner.txt and is deleted once that file is
  // gone. For links the target decides: "file-link" leads to a file in the working tree and is
  // removed, while links leading outside or to .git are refused and a dangling one is reported as
  // missing.
  const std::vector<std::tuple<std::string, bool, std::string>> cases{
      {"dir", false, kCannotDelete},
      {"a.txt", true, kCannotDelete},
      {"dir", true, kNotEmpty},
      {"nothing-here", false, kMissing},
      {"dangling", false, kMissing},
      {"outside-link", false, kCannotDelete},
      {"link-to-dotgit/config", false, kCannotDelete},
      {"link-to-dotgit/hooks", true, kCannotDelete},
      {"link-to-dotgit", true, kCannotDelete},
      {"file-link", false, "ok"},
      {"empty", true, "ok"},
      {"dir/inner.txt", false, "ok"},
      {"dir", true, "ok"},
  };
  for (const auto& [entry, is_directory, text] : cases) {
    EXPECT_EQ(remove(entry, is_directory), text) << entry << " " << is_directory;
  }
  EXPECT_FALSE(present("file-link"));
  // Deleting "file-link" removed the link itself, not the file it points to.
  EXPECT_EQ(read_file(at("a.txt")), "a\n");
  EXPECT_FALSE(present("empty"));
  EXPECT_FALSE(present("dir"));
  EXPECT_TRUE(present("dangling"));
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  EXPECT_TRUE(fs::exists(at(".git/config")));
  // The deletion is not staged.
  EXPECT_EQ(repo.git({"status", "--porcelain", "--", "dir"}), " D dir/inner.txt\n");
}

TEST(WorktreeEntryPaths, GitDirectoriesAreComparedByComponents) {
  // A linked worktree: its own Git directory inside the shared one.
  repository::RepositorySummary summary;
  summary.git_directory = "/r/.git/worktrees/w";
  summary.git_common_directory = "/r/.git";
  // "/r/.gitignore" and "/r/.git-backup/x" begin with the text "/r/.git" but differ as path
  // components, so a plain string prefix test would wrongly match them. "/r/src/.git" is not
  // internal either, because the two directories in the summary count, not the name.
  const std::vector<std::pair<fs::path, bool>> cases{
      {"/r/.git", true},
      {"/r/.git/hooks/pre-commit", true},
      {"/r/.git/worktrees/w/HEAD", true},
      {"/r/.gitignore", false},
      {"/r/.git-backup/x", false},
      {"/r/src/.git", false},
      {"/r", false},
  };
  for (const auto& [path, internal] : cases) {
    EXPECT_EQ(entry_paths::is_repository_internal(path, summary), internal) << path;
  }
  // With the shared directory elsewhere, "/r/.git/hooks" lies below neither that nor
  // "/r/.git/worktrees/w", so it stops being internal.
  summary.git_common_directory = "/elsewhere/main.git";
  EXPECT_TRUE(entry_paths::is_repository_internal("/elsewhere/main.git/hooks", summary));
  EXPECT_FALSE(entry_paths::is_repository_internal("/r/.git/hooks", summary));
}

TEST_F(WorktreeEntries, BareRepositoryIsRefusedBeforeAnyPath) {
  const auto bare = repo.root().path() / "bare.git";
  repo.git({"init", "-q", "--bare", bare.string()});
  testing::TestApp app;
  const auto path = bare.string();
  // "/x" and ".." would break the naming rule in a normal repository. Getting the bare repository
  // text instead shows that this check comes first.
  const std::vector<std::pair<commands::Answer, std::string>> cases{
      {app.call("create_worktree_file", {{"path", path}, {"filePath", "/x"}}),
       "files cannot be created in a bare repository"},
      {app.call("create_worktree_directory", {{"path", path}, {"directoryPath", "/x"}}),
       "folders cannot be created in a bare repository"},
      {app.call("rename_worktree_entry", {{"path", path}, {"oldPath", "/x"}, {"newPath", ".."}}),
       "entries cannot be renamed in a bare repository"},
      {app.call("delete_worktree_entry",
                {{"path", path}, {"entryPath", "/x"}, {"isDirectory", false}}),
       "entries cannot be deleted in a bare repository"},
  };
  for (const auto& [answer, text] : cases) {
    // ASSERT ends the test here, so error() is not read from an answer that succeeded.
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), text);
  }
  const auto missing = repo.root().path() / "missing";
  const auto answer =
      app.call("create_worktree_file", {{"path", missing.string()}, {"filePath", "a"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "repository path does not exist: " + missing.string());
}

}  // namespace
}  // namespace quorvanta::working_tree
