// The index's folders and attributes entries behind the line-count key: the
// in-process read gives what Git's own listing gives, and an index the
// library cannot read as Git does is listed by Git instead.

#include "history/indexed_folders.hpp"

#include <gtest/gtest.h>

#include "support/git_fixture.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;

RepositoryLayout layout_of(const GitFixture& repo) {
  return {repo.path(), repo.path() / ".git", repo.path() / ".git", repo.path()};
}

IndexedTree listed_by_git(const GitFixture& repo) {
  return indexed_tree_of_listing(repo.git({"ls-files", "-z", "-s", "--full-name", "--", ":/"}));
}

// Folders in index order that is not folder order ("a-b" sorts between "a"
// and "a/b"), a folder holding only a folder, a nested attributes file, a
// folder named in no UTF-8 and an attributes file in conflict (three
// stages).
TEST(IndexedFolders, TheLibraryReadsWhatGitLists) {
  GitFixture repo;
  repo.commit("base", {{"top.txt", "t\n"},
                       {".gitattributes", "*.md text\n"},
                       {"a/x.txt", "x\n"},
                       {"a-b/y.txt", "y\n"},
                       {"a/b/c/deep.txt", "d\n"},
                       {"only/below/here.txt", "h\n"},
                       {"a/b/.gitattributes", "*.c diff=cpp\n"},
                       {"odd\xff/z.txt", "z\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{".gitattributes", "*.md -diff\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{".gitattributes", "*.md binary\n"}});
  EXPECT_THROW(repo.git({"merge", "-q", "topic"}), std::runtime_error);
  testing::write_file(repo.path() / "new" / "staged.txt", "n\n");
  repo.git({"add", "new/staged.txt"});

  const auto read = library_indexed_tree(layout_of(repo));
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const auto listed = listed_by_git(repo);
  EXPECT_EQ(read->folders, listed.folders);
  EXPECT_EQ(read->attribute_entries, listed.attribute_entries);
  EXPECT_EQ(read->folders, (std::vector<std::string>{"", "a", "a-b", "a/b", "a/b/c", "new", "odd\xff",
                                                     "only", "only/below"}));
  // Three stages of the root file, one of the nested one.
  std::size_t entries = 0;
  for (const char byte : listed.attribute_entries) entries += byte == '\0' ? 1 : 0;
  EXPECT_EQ(entries, 4u) << listed.attribute_entries;
}

// A split index keeps entries in a second file the library does not read:
// the tree comes from Git's listing, new folder included.
TEST(IndexedFolders, ASplitIndexIsListedByGit) {
  GitFixture repo;
  repo.commit("base", {{"a/x.txt", "x\n"}});
  repo.git({"update-index", "--split-index"});
  testing::write_file(repo.path() / "later" / "y.txt", "y\n");
  repo.git({"add", "later/y.txt"});

  EXPECT_FALSE(library_indexed_tree(layout_of(repo)).has_value());
  const auto tree = indexed_tree(layout_of(repo));
  ASSERT_TRUE(tree.has_value()) << tree.error().message();
  EXPECT_EQ(tree->folders, (std::vector<std::string>{"", "a", "later"}));
}

}  // namespace
}  // namespace quorvanta::history
