/*
 * Drives the query_working_tree_file_patch call against scratch Git repositories and checks the
 * JSON patch it returns for the unstaged or staged side of one file. Tests arrange a state by
 * writing files and running git, then read the answer through repo.patch, or through query_error
 * where a refusal is expected. The fixture commits a three-line a.txt first, so hunk headers and
 * old contents count from that base. Tests of size limits stand apart from the fixture and build
 * their own repositories. Status and apply calls join in where their answers have to agree with
 * the patch.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "commit_details/blame_cache.hpp"
#include "commit_details/patch_notes.hpp"
#include "patch_repository.hpp"

namespace quorvanta::working_tree {
namespace {

// GoogleTest constructs the fixture anew for each test, so files, index and Git settings left in
// repo by one test do not reach the next.
class WorkingTreeFilePatch : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.commit("base", {{"a.txt", "one\ntwo\nthree\n"}});
    // The blame belongs in the first answer here, however busy the machine.
    commit_details::patch::removed_line_blame_cache().set_wait(std::chrono::seconds(30));
  }

  // Turns success into the text "ok", so a test that expects a refusal fails with a readable
  // comparison when the call goes through.
  std::string query_error(const std::string& file, bool staged) {
    auto answer = repo.call("query_working_tree_file_patch", {{"filePath", file},
                                                               {"staged", staged},
                                                               {"whitespace", "show"},
                                                               {"generation", 1}});
    return answer ? std::string("ok") : answer.error();
  }

  // Leaves out metadata lines such as the index line with its blob ids, which tests should not
  // depend on. Hunk headers, context and changes stay, each with its leading space, plus or minus.
  static std::vector<std::string> contents(const Json& patch) {
    std::vector<std::string> lines;
    for (const auto& line : patch["lines"]) {
      if (line["kind"] != "metadata") lines.push_back(line["content"]);
    }
    return lines;
  }

  testing::PatchRepository repo;
};

TEST_F(WorkingTreeFilePatch, UnstagedAndStagedSides) {
  // Three versions result: HEAD has "two", the index has "TWO", and the working tree has "TWO"
  // plus "four". Each side then has exactly one change of its own, so an answer that mixed up the
  // sides would fail.
  repo.write("a.txt", "one\nTWO\nthree\n");
  repo.git({"add", "a.txt"});
  repo.write("a.txt", "one\nTWO\nthree\nfour\n");

  auto answer = repo.call("query_working_tree_file_patch", {{"filePath", "a.txt"},
                                                             {"staged", false},
                                                             {"whitespace", "show"},
                                                             {"generation", 42}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["contractVersion"], 1);
  EXPECT_EQ((*answer)["generation"], 42);
  const auto unstaged = (*answer)["patch"];
  EXPECT_EQ(unstaged["commit"], "working-tree");
  EXPECT_EQ(unstaged["parent"], nullptr);
  EXPECT_EQ(contents(unstaged),
            (std::vector<std::string>{"@@ -1,3 +1,4 @@", " one", " TWO", " three", "+four"}));
  EXPECT_EQ(unstaged["oldContent"], "one\nTWO\nthree\n");
  EXPECT_EQ(unstaged["newContent"], "one\nTWO\nthree\nfour\n");
  // The count covers Git's whole raw diff, file headers included, and not just the lines that
  // contents() keeps.
  EXPECT_EQ(unstaged["byteCount"], repo.git({"diff", "a.txt"}).size());

  const auto staged = repo.patch("a.txt", true);
  EXPECT_EQ(staged["commit"], "index");
  EXPECT_EQ(contents(staged), (std::vector<std::string>{"@@ -1,3 +1,3 @@", " one", "-two", "+TWO",
                                                        " three"}));
  EXPECT_EQ(staged["oldContent"], "one\ntwo\nthree\n");
  EXPECT_EQ(staged["newContent"], "one\nTWO\nthree\n");
  // The removed line is blamed in HEAD.
  ASSERT_EQ(staged["lineBlame"].size(), 1U);
  EXPECT_EQ(staged["lineBlame"][0]["line"], 2);
}

TEST_F(WorkingTreeFilePatch, FilesWithoutChangesOnTheAskedSideAreListed) {
  // Staging makes the index equal to the working tree, so the unstaged side has no diff. The
  // answer then lists the file's own three lines as context, without a hunk header, and keeps each
  // line's ending: CRLF for the first, none for the unterminated "end".
  repo.write("a.txt", "one\r\ntwo\r\nend");
  repo.git({"add", "a.txt"});
  const auto listing = repo.patch("a.txt", false);
  EXPECT_EQ(listing["commit"], "working-tree");
  ASSERT_EQ(listing["lines"].size(), 3U);
  EXPECT_EQ(listing["lines"][0],
            (Json{{"kind", "context"}, {"content", " one"}, {"oldLine", 1}, {"newLine", 1},
                  {"lineEnding", "crLf"}}));
  EXPECT_EQ(listing["lines"][2]["lineEnding"], "none");
  EXPECT_EQ(listing["oldContent"], "one\r\ntwo\r\nend");
  EXPECT_EQ(listing["newContent"], listing["oldContent"]);

  // The explicit length keeps the NUL byte; built from the literal alone, the string would stop
  // after "bin". With no diff to measure, byteCount is the file's own size: 3 + 1 + 3 = 7.
  repo.write("b.txt", std::string("bin\0ary", 7));
  repo.git({"add", "b.txt"});
  repo.git({"commit", "-qm", "b"});
  const auto binary = repo.patch("b.txt", true);
  EXPECT_TRUE(binary["binary"]);
  EXPECT_TRUE(binary["lines"].empty());
  EXPECT_EQ(binary["byteCount"], 7);

  repo.git({"reset", "-q", "--hard"});
  // The staged side of a file whose only change is unstaged is refused, although b.txt, with no
  // change at all, was listed on that same side above.
  repo.write("a.txt", "one\ntwo\nthree\nfour\n");
  EXPECT_EQ(query_error("a.txt", true), "selected file is not staged");
}

// The working-tree file is compared without the repository's clean filter and
// both sides without its textconv; the staged side holds no working-tree file.
TEST_F(WorkingTreeFilePatch, SaysWhichOfTheRepositorysProgramsItDidNotRun) {
  repo.commit("programs", {{".gitattributes", "*.dat filter=f diff=x\n"}, {"b.dat", "one\n"}});
  // The attributes only name drivers f and x; these two settings give them programs. They come
  // after the commit, so "one" is stored as written.
  repo.git({"config", "filter.f.clean", "rev"});
  repo.git({"config", "diff.x.textconv", "rev"});
  repo.write("b.dat", "two\n");
  repo.git({"add", "b.dat"});
  repo.write("b.dat", "three\n");
  repo.write("a.txt", "four\n");
  repo.git({"add", "a.txt"});
  using commit_details::patch::kComparedWithoutCleanFilter;
  using commit_details::patch::kShownWithoutTextconv;
  // The arrays compare in order, so the textconv note has to come before the clean filter note.
  EXPECT_EQ(repo.patch("b.dat", false)["notes"],
            Json::array({kShownWithoutTextconv, kComparedWithoutCleanFilter}));
  EXPECT_EQ(repo.patch("b.dat", true)["notes"], Json::array({kShownWithoutTextconv}));
  // a.txt matches no attribute pattern, so the key is absent and not an empty array.
  EXPECT_FALSE(repo.patch("a.txt", true).contains("notes"));
}

// The status names the changed files it compared without the repository's
// clean filter, and their lines and hunks are not staged one by one; other
// files are not touched by either.
TEST_F(WorkingTreeFilePatch, StatusNamesFilesComparedWithoutTheCleanFilterAndRefusesTheirLines) {
  repo.commit("filtered", {{".gitattributes", "*.dat filter=f\n"}, {"b.dat", "one\n"}});
  repo.write("b.dat", "two\n");
  repo.write("a.txt", "one\ntwo\nthree\nfour\n");
  // ASSERT_TRUE returns from the enclosing function without a value, which a lambda that returns
  // JSON cannot do. A failed call throws instead, and GoogleTest reports the exception as a
  // failure.
  const auto status = [&] {
    auto answer = repo.call("query_working_tree_status", {{"generation", 1}});
    if (!answer) throw std::runtime_error(answer.error());
    return (*answer)["withoutCleanFilter"];
  };
  // b.dat is changed and its attribute names filter f, but no program is configured for f yet, so
  // there is no filter to have skipped.
  EXPECT_EQ(status(), Json::array());

  repo.git({"config", "filter.f.clean", "rev"});
  EXPECT_EQ(status(), Json::array({"b.dat"}));
  using commit_details::patch::kNoLineActionsWithoutCleanFilter;
  const auto hunk = repo.call("apply_working_tree_hunk", {{"filePath", "b.dat"},
                                                          {"staged", false},
                                                          {"hunkIndex", 0},
                                                          {"action", "stage"},
                                                          {"expectedFingerprint", nullptr}});
  ASSERT_FALSE(hunk);
  EXPECT_NE(hunk.error().find(kNoLineActionsWithoutCleanFilter), std::string::npos) << hunk.error();
  const auto line = repo.call("apply_working_tree_line",
                              {{"filePath", "b.dat"},
                               {"staged", false},
                               {"line", repo.line("b.dat", false, "+two")},
                               {"action", "stage"}});
  ASSERT_FALSE(line);
  EXPECT_NE(line.error().find(kNoLineActionsWithoutCleanFilter), std::string::npos) << line.error();
  // Both refusals must leave the index alone: the staged copy is still the committed one.
  EXPECT_EQ(repo.staged_text("b.dat"), "one\n");

  // The same request, again with a null fingerprint, succeeds for a.txt. The refusal above
  // therefore comes from the filter and not from the missing fingerprint.
  const auto other = repo.call("apply_working_tree_hunk", {{"filePath", "a.txt"},
                                                           {"staged", false},
                                                           {"hunkIndex", 0},
                                                           {"action", "stage"},
                                                           {"expectedFingerprint", nullptr}});
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(repo.staged_text("a.txt"), "one\ntwo\nthree\nfour\n");
}

TEST_F(WorkingTreeFilePatch, ContextLinesAndWhitespace) {
  repo.write("a.txt", "one\ntwo \nTHREE\n");
  const auto default_context = repo.patch("a.txt", false);
  // Four metadata lines come first (diff, index, old name, new name), which puts the hunk header
  // at index 4.
  EXPECT_EQ(default_context["lines"][4]["content"], "@@ -1,3 +1,3 @@");
  const auto no_context = repo.patch("a.txt", false, "show", 0);
  EXPECT_EQ(contents(no_context), (std::vector<std::string>{"@@ -2,2 +2,2 @@ one", "-two", "-three",
                                                            "+two ", "+THREE"}));
  // The file has three lines, so any context of three or more already shows all of it.
  const auto huge = repo.patch("a.txt", false, "show", 250000);
  EXPECT_EQ(contents(huge), contents(default_context));
  const auto ignoring = repo.patch("a.txt", false, "ignoreAll", 0);
  EXPECT_EQ(contents(ignoring),
            (std::vector<std::string>{"@@ -3 +3 @@ two", "-three", "+THREE"}));

  repo.write("a.txt", "one\ntwo \nthree\n");
  // The file did change, but no change survives the whitespace mode. The answer is an empty diff
  // and not a listing of the file, and newContent still carries the trailing space.
  const auto only_whitespace = repo.patch("a.txt", false, "ignoreAll");
  EXPECT_TRUE(only_whitespace["lines"].empty());
  EXPECT_EQ(only_whitespace["byteCount"], 0);
  EXPECT_EQ(only_whitespace["newContent"], "one\ntwo \nthree\n");
}

TEST_F(WorkingTreeFilePatch, UntrackedDeletedAndRenamedFiles) {
  repo.write("new.txt", "fresh\n");
  const auto untracked = repo.patch("new.txt", false);
  // An untracked file reads as an addition of all its lines. Its old side is null and not an empty
  // string, which keeps a missing file apart from an empty one.
  EXPECT_EQ(contents(untracked), (std::vector<std::string>{"@@ -0,0 +1 @@", "+fresh"}));
  EXPECT_EQ(untracked["oldContent"], nullptr);
  EXPECT_EQ(untracked["newContent"], "fresh\n");

  repo.git({"mv", "a.txt", "b.txt"});
  // The rename is staged but this added line is not, so the staged side has equal contents under
  // two paths and "four" shows only on the unstaged side.
  repo.write("b.txt", "one\ntwo\nthree\nfour\n");
  const auto renamed = repo.patch("b.txt", true);
  EXPECT_EQ(renamed["oldPath"], "a.txt");
  EXPECT_EQ(renamed["oldContent"], "one\ntwo\nthree\n");
  EXPECT_EQ(renamed["newContent"], "one\ntwo\nthree\n");
  // The unstaged side compares with the staged copy, which lives under the new path.
  const auto unstaged = repo.patch("b.txt", false);
  EXPECT_EQ(unstaged["oldContent"], "one\ntwo\nthree\n");
  EXPECT_EQ(contents(unstaged).back(), "+four");

  std::filesystem::remove(repo.path() / "b.txt");
  const auto deleted = repo.patch("b.txt", false);
  EXPECT_EQ(deleted["newContent"], nullptr);
  EXPECT_EQ(deleted["oldContent"], "one\ntwo\nthree\n");

  // A tracked file replaced by a folder reads as its deletion, as `git diff` shows it.
  repo.commit("tracked", {{"c.txt", "see\n"}});
  std::filesystem::remove(repo.path() / "c.txt");
  repo.write("c.txt/inside.txt", "in\n");
  const auto replaced = repo.patch("c.txt", false);
  EXPECT_EQ(contents(replaced), (std::vector<std::string>{"@@ -1 +0,0 @@", "-see"}));
  EXPECT_EQ(replaced["newContent"], nullptr);
}

TEST_F(WorkingTreeFilePatch, PathsOutsideTheWorkingTreeAreRefused) {
  const auto outside = repo.root().path() / "outside.txt";
  testing::write_file(outside, "secret\n");
  std::filesystem::create_symlink(outside, repo.path() / "link.txt");
  // link.txt is a plain relative path, so it passes the check on the path's form and is refused
  // for where it leads, with a different message from the paths below.
  EXPECT_EQ(query_error("link.txt", false),
            "selected file path leads outside the working tree: link.txt");
  // The form of the path alone decides here: "x/../a.txt" would end at a file inside the tree and
  // is still refused for its ".." part.
  for (const std::string& path :
       std::vector<std::string>{"../outside.txt", outside.string(), ".git/config", "x/../a.txt"}) {
    EXPECT_EQ(query_error(path, false),
              "path is not a plain relative path inside the working tree: " + path);
  }
  // A link that stays inside is followed.
  std::filesystem::create_symlink("a.txt", repo.path() / "inside.txt");
  repo.git({"add", "inside.txt"});
  repo.git({"commit", "-qm", "link"});
  // Git stores a link as its target's name, "a.txt". Getting the three lines instead shows that
  // the content was read through the link.
  EXPECT_EQ(repo.patch("inside.txt", false)["newContent"], "one\ntwo\nthree\n");
}

}  // namespace
}  // namespace quorvanta::working_tree

namespace quorvanta::working_tree {
namespace {

// The bound is on Git's output, not on the file: a one-line change in a file
// past the cap shows its hunk on both sides, with the contents cut at the cap.
TEST(WorkingTreeFilePatchBound, ASmallChangeInALargeFileShowsItsHunk) {
  testing::PatchRepository repo;
  std::string text;
  for (int line = 0; text.size() <= 600'000; ++line) text += fmt::format("line {}\n", line);
  repo.commit("base", {{"big.txt", text}});
  auto changed = text;
  // The search includes the newline but only 10 characters are replaced, so the newline stays and
  // the file keeps its size.
  changed.replace(changed.find("line 40000\n"), 10, "LINE 40000");
  repo.write("big.txt", changed);
  repo.git({"add", "big.txt"});
  // The unstaged pass must come first: it puts the old text back in the working tree while the
  // index keeps the change, so the diff runs from "LINE" to "line". The staged pass compares HEAD
  // with that same index and sees the opposite direction.
  for (const bool staged : {false, true}) {
    if (!staged) repo.write("big.txt", text);
    const auto patch = repo.patch("big.txt", staged);
    std::vector<std::string> changes;
    for (const auto& line : patch["lines"]) {
      if (line["kind"] == "addition" || line["kind"] == "deletion") changes.push_back(line["content"]);
    }
    const std::vector<std::string> expected =
        staged ? std::vector<std::string>{"-line 40000", "+LINE 40000"}
               : std::vector<std::string>{"-LINE 40000", "+line 40000"};
    EXPECT_EQ(changes, expected) << staged;
    EXPECT_EQ(patch["truncated"], false) << staged;
    EXPECT_EQ(patch["binary"], false) << staged;
    EXPECT_EQ(patch["contentTruncated"], true) << staged;
    EXPECT_EQ(patch["newContent"].get<std::string>().size(), 524'288U) << staged;
  }
}

// A binary file past the cap is a binary file, whatever its size: 200 MB
// (sparse, so cheap to make), changed and new.
TEST(WorkingTreeFilePatchBound, ALargeBinaryFileIsBinary) {
  testing::PatchRepository repo;
  repo.commit("base", {{"big.bin", "small\n"}});
  constexpr std::uintmax_t kSize = 200u << 20;
  for (const char* name : {"big.bin", "new.bin"}) {
    repo.write(name, "text\n");
    // Growing the file fills it with zero bytes after "text", and a NUL near the start is what
    // makes Git treat a file as binary. big.bin covers a tracked file, new.bin an untracked one.
    std::filesystem::resize_file(repo.path() / name, kSize);
    const auto patch = repo.patch(name, false);
    EXPECT_EQ(patch["binary"], true) << name;
    EXPECT_EQ(patch["truncated"], false) << name;
    EXPECT_EQ(patch["contentTruncated"], false) << name;
    EXPECT_EQ(patch["newContent"], nullptr) << name;
    EXPECT_FALSE(patch.contains("tooLarge")) << name;
  }
  // Past 32 MiB Git loads neither side and compares the file as binary.
  repo.write("huge.txt", std::string((32u << 20) + 2, '\n'));
  const auto huge = repo.patch("huge.txt", false);
  EXPECT_EQ(huge["binary"], true);
  EXPECT_EQ(huge["newContent"], nullptr);
}

// A text file past 32 MiB is not binary: Git does not compare it, and the
// answer says it is too large to compare, with the size of each side of the
// diff asked for (none for a side that does not exist).
TEST(WorkingTreeFilePatchBound, ATextFilePastTheLimitIsTooLargeToCompare) {
  testing::PatchRepository repo;
  repo.commit("base", {{"log.txt", "first\n"}});
  constexpr std::uint64_t kSize = (32u << 20) + 6;
  std::string text(kSize, 'x');
  // Newlines at 99, 199 and so on give lines of 100 bytes. The size is 33,554,438, so the text
  // ends in an unterminated line of 38 bytes.
  for (std::size_t at = 99; at < text.size(); at += 100) text[at] = '\n';
  repo.write("log.txt", text);
  repo.write("new.txt", text);
  struct Case {
    std::string path;
    bool staged;
    Json sizes;
  };
  const std::vector<Case> cases{
      {"new.txt", false, {{"oldSize", nullptr}, {"newSize", kSize}}},
      {"log.txt", false, {{"oldSize", 6}, {"newSize", kSize}}},
  };
  for (const auto& test : cases) {
    const auto patch = repo.patch(test.path, test.staged);
    // The binary flag is set for these text files too; it is tooLarge that tells them from real
    // binary files.
    EXPECT_EQ(patch["binary"], true) << test.path;
    EXPECT_EQ(patch["tooLarge"], test.sizes) << test.path;
  }
  // The untracked file's lines count as added in the status ("+N").
  const auto status = repo.call("query_working_tree_status", {{"generation", 1}});
  ASSERT_TRUE(status) << status.error();
  // An unterminated last line counts as a line: 335,544 newlines plus one make 335,545.
  const auto lines = std::ranges::count(text, '\n') + (text.back() == '\n' ? 0 : 1);
  const auto& entries = (*status)["entries"];
  const auto entry = std::ranges::find_if(entries, [](const Json& e) { return e["path"] == "new.txt"; });
  ASSERT_NE(entry, entries.end());
  EXPECT_EQ((*entry)["unstagedAdditions"], lines);
  EXPECT_EQ((*entry)["unstagedDeletions"], 0);
  // Staged: the committed copy against the staged one, and the staged one
  // against a working-tree file that is small again.
  repo.git({"add", "log.txt"});
  repo.write("log.txt", "last\n");
  EXPECT_EQ(repo.patch("log.txt", true)["tooLarge"], Json({{"oldSize", 6}, {"newSize", kSize}}));
  // One side past the limit is enough. The old side is now the large staged copy, and the new one
  // is "last" with its newline, 5 bytes.
  EXPECT_EQ(repo.patch("log.txt", false)["tooLarge"], Json({{"oldSize", kSize}, {"newSize", 5}}));
}

// A diff longer than the cap is cut, its whole length counted.
TEST(WorkingTreeFilePatchBound, ADiffPastTheCapIsCut) {
  testing::PatchRepository repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  std::string text;
  // Here the diff itself is long, since nearly every line is an addition, unlike the large file
  // with a one-line change.
  for (int line = 0; text.size() <= 700'000; ++line) text += fmt::format("line {}\n", line);
  repo.write("a.txt", text);
  const auto patch = repo.patch("a.txt", false);
  EXPECT_EQ(patch["truncated"], true);
  EXPECT_EQ(patch["contentTruncated"], true);
  EXPECT_EQ(patch["byteCount"], repo.git({"diff", "a.txt"}).size());
  // A cut diff yields no lines at all, not the first part of them, and no contents either, whereas
  // a large file with a short diff keeps its contents up to the cap.
  EXPECT_TRUE(patch["lines"].empty());
  EXPECT_EQ(patch["newContent"], nullptr);
}

}  // namespace
}  // namespace quorvanta::working_tree
