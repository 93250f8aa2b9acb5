// The committer read from a commit's header against libgit2's own parse of
// the same object: wherever the quick read answers it must equal
// `git_commit_committer`, and wherever libgit2 refuses the commit the quick
// read must leave it to the full read (which then declines as before).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "git_library/git_library.hpp"
#include "references/commit_header.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::references::library {
namespace {

using testing::GitFixture;

// These lines keep their closing line feed so that cases can be put together by joining them. The
// ids only need the right form: neither the object write nor the commit lookup checks that the
// parent exists.
constexpr std::string_view kTree = "tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\n";
constexpr std::string_view kParent = "parent 0123456789abcdef0123456789abcdef01234567\n";
constexpr std::string_view kAuthor = "author A U Thor <author@example.test> 1700000000 +0100\n";

struct HeaderCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  std::string name;
  std::string text;
  bool quick_answers;  // the quick read gives a committer (else the full read is asked)
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

std::string with_tree(std::string_view rest) { return std::string(kTree) + std::string(rest); }

// A true case must also be accepted by libgit2, while false only says that the quick read
// declines, whatever the library does. A missing or malformed time or zone still counts as
// answerable, but a tree id of 39 digits or a parent id ending in z does not. The last case passes
// its length, 31, because a string built from the bare literal would end at the NUL.
const HeaderCase kCases[] = {
    {"RootCommit", with_tree(std::string(kAuthor) + "committer C O Mitter <c@example.test> 1700000001 -0230\n\nmessage\n"), true},
    {"MergeOfTwoParents",
     with_tree(std::string(kParent) + std::string(kParent) + std::string(kAuthor) +
               "committer C <c@example.test> 1700000001 +0000\n\nmerge\n"),
     true},
    {"SeveralAuthorLines",
     with_tree(std::string(kAuthor) + "author Second <second@example.test> 1 +0000\n"
               "committer C <c@example.test> 2 +0000\n\nm\n"),
     true},
    {"SpacesAroundTheParts", with_tree(std::string(kAuthor) + "committer   Spaced  Name   <  spaced@x  >  42 +0200\n\nm\n"), true},
    {"NoTimeZone", with_tree(std::string(kAuthor) + "committer C <c@x> 42\n\nm\n"), true},
    {"MalformedTimeZone", with_tree(std::string(kAuthor) + "committer C <c@x> 42 zz99\n\nm\n"), true},
    {"OverflowingTimeZone", with_tree(std::string(kAuthor) + "committer C <c@x> 42 +9999\n\nm\n"), true},
    {"NoTime", with_tree(std::string(kAuthor) + "committer C <c@x>\n\nm\n"), true},
    {"NegativeTime", with_tree(std::string(kAuthor) + "committer C <c@x> -100 +0000\n\nm\n"), true},
    {"HeadersAfterTheCommitter",
     with_tree(std::string(kAuthor) + "committer C <c@x> 5 +0000\nencoding ISO-8859-1\ngpgsig -----BEGIN-----\n line\n\nm\n"),
     true},
    {"NameNotUtf8", with_tree(std::string(kAuthor) + "committer Caf\xE9 <c@x> 5 +0000\n\nm\n"), true},
    {"NoMessage", with_tree(std::string(kAuthor) + "committer C <c@x> 5 +0000\n"), true},
    {"NoAuthor", with_tree("committer C <c@x> 5 +0000\n\nm\n"), false},
    {"NoCommitter", with_tree(std::string(kAuthor) + "\nm\n"), false},
    {"CommitterLineNotEnded", with_tree(std::string(kAuthor) + "committer C <c@x> 5 +0000"), false},
    {"CommitterWithoutEmail", with_tree(std::string(kAuthor) + "committer C 5 +0000\n\nm\n"), false},
    {"EmptyCommitter", with_tree(std::string(kAuthor) + "committer \n\nm\n"), false},
    {"AuthorWithoutEmail", with_tree("author A 1 +0000\ncommitter C <c@x> 5 +0000\n\nm\n"), false},
    {"ParentNotAnId",
     with_tree("parent 0123456789abcdef0123456789abcdef0123456z\n" + std::string(kAuthor) + "committer C <c@x> 5 +0000\n\nm\n"),
     false},
    {"ShortTreeId", "tree 4b825dc642cb6eb9a060e54bf8d69288fbee490\n" + std::string(kAuthor) + "committer C <c@x> 5 +0000\n\nm\n",
     false},
    {"NulInTheCommitterName", with_tree(std::string(kAuthor) + std::string("committer C\0D <c@x> 5 +0000\n\nm\n", 31)), false},
};

class CommitHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CommitHeader, QuickCommitterEqualsTheLibrarysParse) {
  // Variables such as GIT_DIR could point Git or the library at another repository, so they are
  // cleared before the fixture is made.
  testing::ScopedEnvironment environment;
  environment.unset_git_variables();
  GitFixture repo;
  auto repository = git_library::open_for_reading(repo.path());
  ASSERT_TRUE(repository) << repository.error().message();
  git_odb* raw_odb = nullptr;
  ASSERT_EQ(git_repository_odb(&raw_odb, repository->get()), 0);
  // Takes ownership at once, so the database is freed on every way out of the test.
  const std::unique_ptr<git_odb, git_library::Deleter<git_odb_free>> odb(raw_odb);
  const std::string& text = GetParam().text;
  git_oid id{};
  // Stores the bytes without parsing them as a commit, so even malformed text gets an id and the
  // lookup below is what judges it. Passing the size keeps an embedded NUL.
  ASSERT_EQ(git_odb_write(&id, odb.get(), text.data(), text.size(), GIT_OBJECT_COMMIT), 0);

  const auto quick = committer_from_header(text);
  EXPECT_EQ(quick != nullptr, GetParam().quick_answers);
  git_commit* raw_commit = nullptr;
  const int parsed = git_commit_lookup(&raw_commit, repository->get(), &id);
  const git_library::Commit commit(raw_commit);
  // After a refusal raw_commit is still null, so there is no committer to compare and the test has
  // to end here.
  if (parsed < 0) {
    EXPECT_EQ(quick, nullptr) << "the library refuses this commit";
    return;
  }
  // Declining is allowed even where the library can parse the commit; whether it was expected has
  // been checked above.
  if (!quick) return;
  // Borrowed from commit, so it is valid only while commit lives and must not be freed.
  const git_signature* full = git_commit_committer(commit.get());
  EXPECT_STREQ(quick->name, full->name);
  EXPECT_STREQ(quick->email, full->email);
  EXPECT_EQ(quick->when.time, full->when.time);
  // Offsets are in minutes: -0230 in RootCommit is -150. The sign is compared separately because
  // an offset of zero cannot tell -0000 from +0000.
  EXPECT_EQ(quick->when.offset, full->when.offset);
  EXPECT_EQ(quick->when.sign, full->when.sign);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CommitHeader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::references::library
