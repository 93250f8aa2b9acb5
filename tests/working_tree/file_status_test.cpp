/*
 * Checks that the status entry of one file, read from Git for that path alone, equals its entry in
 * the status of the whole repository. The first test builds one repository with many kinds of
 * change at once and compares the two reads for changed, clean, ignored, missing and folder paths.
 * The second gives hand-made entries to limited_entries_are_whole, the rule that says when the
 * limited read can be taken without looking further.
 */
#include "working_tree/file_status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/git_fixture.hpp"
#include "support/temp_directory.hpp"
#include "working_tree/file_target.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree::patch {
namespace {

using status::WorkingTreeEntry;

// Comparing JSON text makes a failure print both entries in full. "no entry" cannot equal the dump
// of an entry, so a missing one never passes for a present one.
std::string text_of(const std::optional<WorkingTreeEntry>& entry) {
  if (!entry) return "no entry";
  Json json;
  status::to_json(json, *entry);
  return json.dump();
}

// One selected file's entry, read through its own pathspec, equals its entry
// in the whole status, whatever shape its change has: renames and copies
// included, whose other side lies outside the file's pathspec.
TEST(ChangedFileEntry, EqualsTheWholeStatusEntry) {
  testing::GitFixture repo;
  // Some names are chosen for how Git could misread them: as a pattern, "[ab].txt" would match
  // a.txt and not itself, and "-dash.txt" looks like an option.
  repo.commit("files", {{"modified.txt", "1\n2\n"},
                        {"both.txt", "1\n"},
                        {"renamed.txt", "a\nb\nc\nd\ne\nf\n"},
                        {"deleted.txt", "x\n"},
                        {"removed.txt", "y\n"},
                        {"clean.txt", "z\n"},
                        {"[ab].txt", "pattern\n"},
                        {"a.txt", "plain a\n"},
                        {"-dash.txt", "dash\n"},
                        {"sub/inner.txt", "inner\n"},
                        {".gitignore", "*.log\n"}});
  repo.make_conflict();  // c.txt unmerged
  const auto write = [&](const std::string& path, const std::string& text) {
    std::filesystem::create_directories((repo.path() / path).parent_path());
    testing::write_file(repo.path() / path, text);
  };
  write("modified.txt", "1\nTWO\n");
  write("both.txt", "1\nstaged\n");
  repo.git({"add", "both.txt"});
  write("both.txt", "1\nstaged\nand not\n");
  repo.git({"mv", "renamed.txt", "moved.txt"});
  std::filesystem::remove(repo.path() / "deleted.txt");
  repo.git({"rm", "-q", "removed.txt"});
  write("[ab].txt", "pattern changed\n");
  write("-dash.txt", "dash changed\n");
  write("added.txt", "new and staged\n");
  repo.git({"add", "added.txt"});
  write("intent.txt", "intent to add\n");
  // With -N the index records the path but not its content, so the addition shows on the
  // working-tree side.
  repo.git({"add", "-N", "intent.txt"});
  write("untracked.txt", "u\n");
  write("deep/new/file.txt", "deep\n");
  write("build.log", "ignored\n");

  // Read once, after the last change to the repository, because every limited read below is
  // compared with it.
  auto whole = status::changed_entries_without_stats(repo.path());
  ASSERT_TRUE(whole) << whole.error().message();
  for (const std::string path :
       {"c.txt", "modified.txt", "both.txt", "moved.txt", "renamed.txt", "deleted.txt",
        "removed.txt", "clean.txt", "[ab].txt", "a.txt", "-dash.txt", "added.txt", "intent.txt",
        "untracked.txt", "deep/new/file.txt", "deep/new", "build.log", "sub", "missing.txt"}) {
    SCOPED_TRACE(path);
    // Null where the whole status has no entry, as for clean.txt; the limited read must then
    // answer with an empty optional and not an error.
    const auto* expected = find_entry(*whole, path);
    const auto limited = changed_file_entry(repo.path(), path);
    ASSERT_TRUE(limited) << limited.error().message();
    EXPECT_EQ(text_of(*limited), text_of(expected ? std::optional(*expected) : std::nullopt));
  }
}

// Which limited answers are taken as they are: only those that no rename or
// copy could pair with a path outside the pathspec.
TEST(ChangedFileEntry, LimitedReadIsWholeOnlyWithoutPairableSides) {
  const auto entry = [](std::optional<std::string> index, std::optional<std::string> worktree,
                        std::optional<std::string> old_path = std::nullopt) {
    WorkingTreeEntry made;
    made.path = "f.txt";
    made.old_path = std::move(old_path);
    made.index_status = std::move(index);
    made.worktree_status = std::move(worktree);
    return made;
  };
  // A or D in either column may be half of a rename. After moving renamed.txt to moved.txt, a read
  // limited to moved.txt can only see an addition. M, T and U keep to their own path.
  const struct {
    WorkingTreeEntry entry;
    bool whole;
  } cases[] = {
      {entry("M", std::nullopt), true},
      {entry(std::nullopt, "M"), true},
      {entry("M", "M"), true},
      {entry("T", std::nullopt), true},
      {entry("U", "U"), true},
      {entry("A", std::nullopt), false},
      {entry(std::nullopt, "A"), false},
      {entry("D", std::nullopt), false},
      {entry(std::nullopt, "D"), false},
      {entry("R", std::nullopt, "e.txt"), false},
      {entry("C", std::nullopt, "e.txt"), false},
      {entry(std::nullopt, "R", "e.txt"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(limited_entries_are_whole({c.entry}), c.whole) << text_of(c.entry);
  }
  // With no entries there is nothing to pair, so the answer stands; one pairable entry is enough
  // to reject a whole list.
  EXPECT_TRUE(limited_entries_are_whole({}));
  EXPECT_FALSE(limited_entries_are_whole({entry("M", std::nullopt), entry("A", std::nullopt)}));
}

}  // namespace
}  // namespace quorvanta::working_tree::patch
