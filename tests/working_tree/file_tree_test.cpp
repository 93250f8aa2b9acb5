/*
 * Checks how the repository file tree is put together: one entry for each file, with a single
 * state, sorted by the bytes of its path. Two tests call the status functions directly, with
 * hand-made entries and NUL-separated lists. The others send query_repository_file_tree to real
 * repositories, with links, nested repositories, a submodule and a conflict among them. The last
 * one checks the error texts for paths that have no working tree to list.
 */
#include "working_tree/file_tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using status::RepositoryFileEntry;
using status::RepositoryFileState;
using status::WorkingTreeEntry;
using testing::write_file;
using State = RepositoryFileState;

// xy holds Git's two status letters, the index first and the working tree second, with a dot for
// no change. "N..." is how Git marks a path that is not a submodule.
WorkingTreeEntry tracked(std::string path, std::string_view xy, bool conflicted = false) {
  return status::tracked_entry(std::move(path), std::nullopt, xy, "N...", conflicted);
}

TEST(FileTreeEntries, ChangedEntryStates) {
  struct Case {
    WorkingTreeEntry entry;
    State expected;
  };
  // A deletion in either column decides first, so "AD" and "UD" are Deleted. Next comes an
  // addition, so "AM" stays Added after an edit. What is left counts as Modified, renames and type
  // changes included.
  const std::vector<Case> cases{
      {status::ignored_entry("i"), State::Ignored},
      {status::untracked_entry("u"), State::Added},
      {tracked("staged-add", "A."), State::Added},
      {tracked("added-then-edited", "AM"), State::Added},
      {tracked("added-then-removed", "AD"), State::Deleted},
      {tracked("staged-delete", "D."), State::Deleted},
      {tracked("worktree-delete", ".D"), State::Deleted},
      {tracked("edited", ".M"), State::Modified},
      {tracked("staged-edit", "M."), State::Modified},
      {tracked("renamed", "R."), State::Modified},
      {tracked("type-change", ".T"), State::Modified},
      {tracked("both-modified", "UU", true), State::Modified},
      {tracked("both-added", "AA", true), State::Added},
      {tracked("deleted-by-us", "DU", true), State::Deleted},
      {tracked("deleted-by-them", "UD", true), State::Deleted},
  };
  for (const auto& [entry, expected] : cases) {
    const auto state = status::changed_entry_state(entry);
    EXPECT_EQ(state, expected) << entry.path << " is " << status::state_name(state);
  }
}

TEST(FileTreeEntries, LaterSourcesWinAndPathsSortByBytes) {
  // The s suffix keeps the embedded NULs, where a plain C string would end at the first.
  // "conflict" comes three times, as Git lists an unmerged path once for each stage, and must end
  // up as one entry.
  const std::string tracked_output = "a.txt\0a/b\0B.txt\0gone\0conflict\0conflict\0conflict\0"s;
  // a.txt is in both lists and ends as Ignored, since the later source wins. The folder "build/"
  // and the empty record yield no entry.
  const std::string ignored_output = "a.txt\0build/\0build/out.o\0\0"s;
  const std::vector<WorkingTreeEntry> changed{
      tracked("gone", ".D"),
      status::untracked_entry("nested/"),
      status::untracked_entry("caf\xC3\xA9"),
      tracked("conflict", "UU", true),
      tracked("a/b", ".M"),
      tracked("a/b", "D."),
  };
  // The byte FF is not valid UTF-8, so it comes back as the replacement character EF BF BD; the
  // valid two-byte letter in the other name is kept.
  const auto entries =
      status::file_tree_entries(tracked_output, ignored_output + "bad\xFFname\0"s, changed);
  // Byte order puts "B" (0x42) before "a" (0x61), and "a.txt" before "a/b" because the dot (0x2E)
  // is below the slash (0x2F). a/b has two changed entries, ".M" and then "D.", and the later one
  // makes it Deleted.
  const std::vector<RepositoryFileEntry> expected{
      {"B.txt", State::Clean},         {"a.txt", State::Ignored},
      {"a/b", State::Deleted},         {"bad\xEF\xBF\xBDname", State::Ignored},
      {"build/out.o", State::Ignored}, {"caf\xC3\xA9", State::Added},
      {"conflict", State::Modified},   {"gone", State::Deleted},
  };
  EXPECT_EQ(entries, expected);
}

class RepositoryFileTree : public ::testing::Test {
 protected:
  // A function that returns a value cannot use ASSERT_TRUE, so a failed call is recorded and null
  // JSON returned; the caller's own checks then fail as well.
  Json tree(std::uint64_t generation = 5) {
    auto answer = repo.call("query_repository_file_tree", {{"generation", generation}});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }
  // The entries as "path state" lines, in answer order.
  std::vector<std::string> listed() {
    std::vector<std::string> lines;
    // The answer needs a name of its own: looping straight over tree()["entries"] could leave the
    // loop reading from a temporary that is already destroyed.
    const auto payload = tree();
    for (const auto& entry : payload["entries"]) {
      lines.push_back(entry["path"].get<std::string>() + " " + entry["state"].get<std::string>());
    }
    return lines;
  }

  testing::WorkingTreeRepository repo;
};

TEST_F(RepositoryFileTree, EmptyRepositoryAnswersNoEntries) {
  const auto payload = tree(9);
  EXPECT_EQ(payload["contractVersion"], 1);
  EXPECT_EQ(payload["generation"], 9);
  EXPECT_EQ(payload["repository"]["path"], repo.path().string());
  EXPECT_EQ(payload["entries"], Json::array());
  EXPECT_EQ(payload.begin().key(), "contractVersion");
}

TEST_F(RepositoryFileTree, MergesTrackedUntrackedIgnoredAndChangedFiles) {
  repo.commit("base", {{".gitignore", "build/\n*.log\n"},
                       {"README", "r\n"},
                       {"docs/a.md", "a\n"},
                       {"docs/deep/b.md", "b\n"},
                       {"edited.txt", "1\n"},
                       {"removed.txt", "x\n"},
                       {"staged-removal.txt", "y\n"},
                       {"old name.txt", "o\n"}});
  // A tracked file that an ignore rule matches stays tracked.
  write_file(repo.path() / "kept.log", "k\n");
  // The rule "*.log" matches this file, so Git would refuse to add it without -f.
  repo.git({"add", "-f", "kept.log"});
  fs::create_symlink("README", repo.path() / "readme-link");
  repo.git({"add", "readme-link"});
  repo.git({"commit", "-q", "-m", "more"});

  write_file(repo.path() / "edited.txt", "2\n");
  fs::remove(repo.path() / "removed.txt");
  repo.git({"rm", "-q", "staged-removal.txt"});
  repo.git({"mv", "old name.txt", "new name.txt"});
  write_file(repo.path() / "docs/new.md", "n\n");
  write_file(repo.path() / "staged-new.txt", "s\n");
  repo.git({"add", "staged-new.txt"});
  write_file(repo.path() / "debug.log", "d\n");
  write_file(repo.path() / "build/out/one.o", "1");
  write_file(repo.path() / "build/two.o", "2");
  // The link to this folder is listed as one entry and not walked. The folder itself is empty, so
  // it has nothing to list.
  fs::create_directory(repo.path() / "real-dir");
  fs::create_directory_symlink("real-dir", repo.path() / "dir-link");
  fs::create_symlink("missing", repo.path() / "dangling");
  repo.git({"init", "-q", (repo.path() / "nested").string()});
  repo.git({"init", "-q", (repo.path() / "build/inner").string()});

  // Neither nested nor build/inner appears, as each is a repository of its own. The rename gives
  // one entry, under its new name and modified, with none for the old name.
  const std::vector<std::string> expected{
      ".gitignore clean",
      "README clean",
      "build/out/one.o ignored",
      "build/two.o ignored",
      "dangling added",
      "debug.log ignored",
      "dir-link added",
      "docs/a.md clean",
      "docs/deep/b.md clean",
      "docs/new.md added",
      "edited.txt modified",
      "kept.log clean",
      "new name.txt modified",
      "readme-link clean",
      "removed.txt deleted",
      "staged-new.txt added",
      "staged-removal.txt deleted",
  };
  EXPECT_EQ(listed(), expected);
}

TEST_F(RepositoryFileTree, SubmoduleIsOneEntry) {
  repo.commit("base", {{"a.txt", "a\n"}});
  const auto sub = repo.path() / "sub";
  repo.git({"init", "-q", sub.string()});
  // Git cannot add a nested repository that has no commit yet, so this empty commit has to come
  // before the add.
  repo.git({"-C", sub.string(), "commit", "-q", "--allow-empty", "-m", "one"});
  repo.git({"-c", "advice.addEmbeddedRepo=false", "add", "sub"});
  repo.git({"commit", "-q", "-m", "add sub"});
  EXPECT_EQ(listed(), (std::vector<std::string>{"a.txt clean", "sub clean"}));

  // The outer repository still records the first commit of sub, so moving sub to a second one
  // makes it modified although no file changed.
  repo.git({"-C", sub.string(), "commit", "-q", "--allow-empty", "-m", "two"});
  EXPECT_EQ(listed(), (std::vector<std::string>{"a.txt clean", "sub modified"}));
}

TEST_F(RepositoryFileTree, UnmergedPathIsOneEntry) {
  repo.make_conflict();
  EXPECT_EQ(listed(), (std::vector<std::string>{"c.txt modified"}));
}

TEST_F(RepositoryFileTree, RefusalsAndFailures) {
  const auto bare = repo.root().path() / "bare.git";
  repo.git({"init", "-q", "--bare", bare.string()});
  const auto missing = repo.root().path() / "missing";
  testing::TestApp app;
  // The bare repository exists and is valid, yet it is refused for having no working tree; the
  // second path fails earlier, because nothing is there.
  const std::vector<std::pair<fs::path, std::string>> cases{
      {bare, "bare repositories do not have a working tree"},
      {missing, "repository path does not exist: " + missing.string()},
  };
  for (const auto& [path, text] : cases) {
    const auto answer =
        app.call("query_repository_file_tree", {{"path", path.string()}, {"generation", 1}});
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error(), text);
  }
}

}  // namespace
}  // namespace quorvanta::working_tree
