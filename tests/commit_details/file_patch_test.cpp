/*
 * Checks the patch of a single file in a commit or between two commits: its parsed lines, the
 * contents of both sides, the blame of removed lines, and the limits and errors around them.
 * Fixture tests build the shared history, request a patch and compare it with known contents or
 * with Git's own output. Further tests make their own commits for invalid bytes, size limits and
 * textconv notes. The last test checks the Git argument list without running Git.
 */
#include "commit_details/file_patch.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app_diagnostics/app_diagnostics.hpp"
#include "commit_details/blame_cache.hpp"
#include "commit_details/capped_run.hpp"
#include "commit_details/history_fixture.hpp"
#include "commit_details/patch_notes.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::commit_details::patch {
namespace {

using test::History;
using testing::GitFixture;

// A patch and each side of it are cut after this many bytes.
constexpr std::size_t kPatchCap = 524'288;

class FilePatch : public ::testing::Test {
 protected:
  void SetUp() override {
    history = test::build_history(repo);
    // The blame belongs in the first answer here, however busy the machine.
    removed_line_blame_cache().set_wait(std::chrono::seconds(30));
  }

  // Asks for one file's patch with default whitespace and context. A failure is recorded and an
  // empty patch returned, so a test that goes on to look up lines has to check them for null.
  CommitFilePatch commit_patch(std::string_view commit, std::string file_path,
                               std::optional<std::string> old_path = std::nullopt,
                               std::optional<std::string> parent = std::nullopt) {
    auto payload = query_commit_file_patch_in_repository(
        repo.path(), commit, parent, FilePatchRequest{std::move(file_path), std::move(old_path)});
    if (!payload) ADD_FAILURE() << payload.error().message();
    return payload ? payload->patch : CommitFilePatch{};
  }

  GitFixture repo;
  History history;
};

// Finds the first line with exactly this content, which includes the leading plus, minus or space
// but no line ending. The pointer refers into the patch and lives no longer than it.
const PatchLine* find_line(const CommitFilePatch& patch, std::string_view content) {
  for (const auto& line : patch.lines) {
    if (line.content == content) return &line;
  }
  return nullptr;
}

TEST_F(FilePatch, RemovedDashDashLineIsNumberedAndBlamed) {
  const auto patch = commit_patch(history.second, "q.sql");
  EXPECT_EQ(patch.commit, history.second);
  EXPECT_EQ(patch.parent, history.root);
  // The removed text is "-- comment", so with its minus sign the line looks like an old-file
  // header. A parser that went by the prefix alone would lose the deletion and number the lines
  // after it wrongly.
  const auto* removed = find_line(patch, "--- comment");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->kind, PatchLineKind::Deletion);
  EXPECT_EQ(removed->old_line, 2u);
  ASSERT_EQ(patch.line_blame.size(), 1u);
  EXPECT_EQ(patch.line_blame[0].line, 2u);
  // The blame names the commit that introduced the removed line, found on the parent's side; the
  // commit that removed it is already known.
  EXPECT_EQ(patch.line_blame[0].commit, history.root);
  EXPECT_EQ(patch.line_blame[0].subject, "Root commit");
  EXPECT_EQ(patch.old_content, "select 1;\n-- comment\nend;\n");
  EXPECT_EQ(patch.new_content, "select 1;\nend;\n");
  EXPECT_FALSE(patch.content_truncated);
  EXPECT_EQ(patch.byte_count,
            repo.git({"diff", history.root, history.second, "--", "q.sql"}).size());
}

TEST_F(FilePatch, RootCommitHasNoOldSide) {
  const auto patch = commit_patch(history.root, "q.sql");
  EXPECT_FALSE(patch.parent);
  EXPECT_TRUE(patch.line_blame.empty());
  EXPECT_FALSE(patch.old_content);
  EXPECT_EQ(patch.new_content, "select 1;\n-- comment\nend;\n");
  const auto* added = find_line(patch, "+-- comment");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->new_line, 2u);
  const Json json = CommitFilePatchPayload{9, patch};
  // An absent side is written as an explicit null, so the key is still there for readers of the
  // JSON.
  EXPECT_EQ(json["patch"]["parent"], nullptr);
  EXPECT_EQ(json["patch"]["oldContent"], nullptr);
}

// A name the commit holds on neither side (a readable stand-in for a name
// that is not UTF-8, say) is refused, not answered with an empty patch.
TEST_F(FilePatch, ANameThatMatchesNoFileIsAnError) {
  // The root has only its own tree to search, while HEAD has a parent as well, so the refusal is
  // checked with one side and with two.
  for (const auto& commit : {history.root, std::string("HEAD")}) {
    const auto payload = query_commit_file_patch_in_repository(repo.path(), commit, std::nullopt,
                                                               FilePatchRequest{"caf\xEF\xBF\xBD.txt", std::nullopt});
    ASSERT_FALSE(payload) << commit;
    EXPECT_EQ(payload.error().message(), "no file named caf\xEF\xBF\xBD.txt in this commit or its parent");
  }
}

TEST_F(FilePatch, RenameReadsTheOldSideUnderTheOldPath) {
  const auto patch = commit_patch(history.second, "b.txt", "a.txt");
  EXPECT_EQ(patch.old_path, "a.txt");
  ASSERT_NE(find_line(patch, "-six"), nullptr);
  EXPECT_EQ(find_line(patch, "-six")->old_line, 6u);
  EXPECT_EQ(find_line(patch, "+SIX")->new_line, 6u);
  EXPECT_EQ(patch.old_content, "one\ntwo\nthree\nfour\nfive\nsix\n");
  EXPECT_EQ(patch.new_content, "one\ntwo\nthree\nfour\nfive\nSIX\n");
  ASSERT_EQ(patch.line_blame.size(), 1u);
  EXPECT_EQ(patch.line_blame[0].line, 6u);
}

TEST_F(FilePatch, BinaryPatchHasNoContentsOrBlame) {
  const auto patch = commit_patch(history.second, "bin.dat");
  EXPECT_TRUE(patch.binary);
  // Git still prints its headers and a notice that the files differ, so there are lines, but none
  // is an addition, deletion or context.
  EXPECT_FALSE(patch.lines.empty());
  for (const auto& line : patch.lines)
    EXPECT_EQ(line.kind, PatchLineKind::Metadata) << line.content;
  EXPECT_TRUE(patch.line_blame.empty());
  EXPECT_FALSE(patch.old_content);
  EXPECT_FALSE(patch.new_content);
  // Contents are left out because the file is binary, not because they were too long. The flag
  // lets a reader tell the two apart.
  EXPECT_FALSE(patch.content_truncated);
}

TEST_F(FilePatch, BackslashesAndCarriageReturnsStayAsTheyAre) {
  const auto slash = commit_patch(history.second, "back\\slash.txt");
  EXPECT_EQ(slash.old_content, "left\n");
  EXPECT_EQ(slash.new_content, "right\n");
  const auto crlf = commit_patch(history.second, "crlf.txt");
  // The carriage return is kept out of the line's content and reported as its ending, whereas the
  // whole-file content below keeps it in place.
  const auto* changed = find_line(crlf, "+B");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->line_ending, PatchLineEnding::CrLf);
  EXPECT_EQ(crlf.new_content, "a\r\nB\r\n");
}

std::size_t replacement_count(std::string_view text) {
  std::size_t count = 0;
  // U+FFFD takes three bytes in UTF-8, so the search resumes three bytes on and counts adjacent
  // replacements separately.
  for (auto at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos;
       at = text.find("\xEF\xBF\xBD", at + 3)) {
    ++count;
  }
  return count;
}

// The file's contents and its patch lines are texts of one answer: invalid
// bytes become the same number of U+FFFD in both, one for each maximal prefix
// of a character, wherever a line ends.
TEST_F(FilePatch, ContentsAndLinesReplaceInvalidBytesAlike) {
  // A byte that cannot continue the character before it starts a new replacement. E0 may not be
  // followed by 80, so E0 80 80 gives three, and C0 AF gives two more: five in the first row. E2
  // 82 is a valid beginning, so it gives one when a line feed cuts it off. Literals are split
  // before a or b because those letters would extend the hex escape.
  const struct {
    std::string_view name;
    std::string_view bytes;
    std::size_t replacements;
  } cases[] = {
      {"overlong", "a\xE0\x80\x80" "b\n\xC0\xAF\n", 5},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\n", 6},
      {"above U+10FFFF", "\xF4\x90\x80\x80\n", 4},
      {"lone continuations", "\x80\xBF" "a\x80\n", 3},
      {"truncated", "\xE2\x82\n\xF0\x9F\x98\n", 2},
      {"cut by a line feed", "\xF0\x9F\n\x98\x80\n", 3},
      {"cut by a carriage return", "\xE2\x82\r\n\xE2\r\x82\r\n", 3},
      {"at the end without a line feed", "x\n\xF0\x9F\x98", 1},
  };
  for (const auto& row : cases) {
    // Each row after the first overwrites the file of the row before, so its patch also holds that
    // row's bytes as deletions.
    const auto commit = repo.commit(std::string(row.name), {{"odd.txt", std::string(row.bytes)}});
    const auto patch = commit_patch(commit, "odd.txt");
    ASSERT_TRUE(patch.new_content) << row.name;
    EXPECT_EQ(replacement_count(*patch.new_content), row.replacements) << row.name;
    std::size_t in_lines = 0;
    for (const auto& line : patch.lines) {
      // Additions and context together make up the new side. Counting deletions would add the
      // previous row's replacements.
      if (line.kind == PatchLineKind::Addition || line.kind == PatchLineKind::Context)
        in_lines += replacement_count(line.content);
    }
    EXPECT_EQ(in_lines, row.replacements) << row.name;
  }
}

TEST_F(FilePatch, LibraryReadsTheContentsAndTheCommandLineWhatItRefuses) {
  testing::ScopedEnvironment environment;
  // Clearing these variables keeps settings of the surrounding run from deciding which backend
  // reads the contents.
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  testing::TempDirectory config;
  const testing::DiagnosticsCapture capture(config.path());
  // Counts log entries since the capture began, so the numbers add up over the test: after the
  // second patch the libgit2 count must still be 1.
  const auto log_lines = [&capture](std::string_view backend) {
    const auto log = capture.text();
    const std::string line = " blob_read_backend backend=" + std::string(backend) + " elapsed_ms=";
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  };

  const auto renamed = commit_patch(history.second, "b.txt", "a.txt");
  EXPECT_EQ(renamed.old_content, "one\ntwo\nthree\nfour\nfive\nsix\n");
  EXPECT_EQ(renamed.new_content, "one\ntwo\nthree\nfour\nfive\nSIX\n");
  // The old and the new content were both read, yet there is one entry: it stands for the request,
  // not for a side.
  EXPECT_EQ(log_lines("libgit2"), 1u);
  EXPECT_EQ(log_lines("cli_fallback"), 0u);

  // A backslash is an ordinary character of this name: the library refuses it, the command line reads it.
  const auto slash = commit_patch(history.second, "back\\slash.txt");
  EXPECT_EQ(slash.old_content, "left\n");
  EXPECT_EQ(slash.new_content, "right\n");
  EXPECT_EQ(log_lines("libgit2"), 1u);
  EXPECT_EQ(log_lines("cli_fallback"), 1u);
}

TEST_F(FilePatch, MergeUsesTheRequestedParent) {
  const auto first = commit_patch(history.merge, "side.txt");
  EXPECT_EQ(first.parent, history.second);
  EXPECT_NE(find_line(first, "+side"), nullptr);
  const auto against_side = commit_patch(history.merge, "q.sql", std::nullopt, history.side);
  EXPECT_EQ(against_side.parent, history.side);
  // side branched off the root and still has the comment line, so against that parent the merge
  // removes it. Against its first parent the file is unchanged.
  EXPECT_NE(find_line(against_side, "--- comment"), nullptr);
  const auto refused = query_commit_file_patch_in_repository(repo.path(), history.merge,
                                                             history.side.substr(0, 8), {"q.sql"});
  EXPECT_EQ(refused.error().message(), "selected parent is not a parent of the commit");
}

TEST_F(FilePatch, CompareUsesBaseAsTheOldSide) {
  const auto payload = query_compare_file_patch_in_repository(
      repo.path(), history.root, "main", {"q.sql", std::nullopt, PatchWhitespace::Show, 0, 4});
  ASSERT_TRUE(payload) << payload.error().message();
  EXPECT_EQ(payload->generation, 4u);
  EXPECT_EQ(payload->patch.parent, history.root);
  EXPECT_EQ(payload->patch.commit, history.merge);
  EXPECT_EQ(payload->patch.lines.size(), 6u);  // four header lines, the hunk, the removed line
  EXPECT_EQ(query_compare_file_patch_in_repository(repo.path(), "nope", "main", {"q.sql"})
                .error()
                .message(),
            "Git failed: could not resolve commit");
}

TEST_F(FilePatch, RefusedNamesNeverReachGit) {
  const auto target = repo.root() / "written";
  const std::string name = "--output=" + target.string();
  // The same name is tried as commit, as compare target and as compare base, since each position
  // is passed separately.
  EXPECT_FALSE(query_commit_file_patch_in_repository(repo.path(), name, std::nullopt, {"q.sql"}));
  EXPECT_FALSE(query_compare_file_patch_in_repository(repo.path(), "HEAD", name, {"q.sql"}));
  EXPECT_FALSE(query_compare_file_patch_in_repository(repo.path(), name, "HEAD", {"q.sql"}));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(FilePatch, GitErrorsAreAnsweredTrimmed) {
  const auto missing =
      query_commit_file_patch_in_repository(repo.path(), "nope", std::nullopt, {"q.sql"});
  ASSERT_FALSE(missing);
  // For a single commit, Git's own message is passed on, without the line feed that ends it. A
  // compare answers an unknown name with a fixed text instead.
  EXPECT_TRUE(missing.error().message().starts_with("Git failed: fatal: "))
      << missing.error().message();
  EXPECT_FALSE(missing.error().message().ends_with("\n"));
}

// Content for `path` whose patch as an added file is exactly `size` bytes.
std::string content_for_patch_size(GitFixture& repo, const std::string& path, std::size_t size) {
  std::string content(1000, 'x');
  content += '\n';
  const auto probe = repo.commit("probe", {{path, content}});
  const auto probe_size = repo.git({"diff", probe + "~1", probe, "--", path}).size();
  // Removing the file again makes the caller's next commit add it as new. Otherwise its patch
  // would hold the probe's line as a deletion and miss the wanted size.
  repo.git({"rm", "-q", path});
  repo.commit("remove probe", {});
  // The probe is one line, and lengthening that line leaves the headers as long as before, so each
  // y adds exactly one byte to the patch. The size asked for must not be below the probe's, or the
  // unsigned difference would wrap.
  content.insert(0, size - probe_size, 'y');
  return content;
}

TEST_F(FilePatch, OutputIsCutAtTheCapAndCountedWhole) {
  const std::string exact = content_for_patch_size(repo, "exact.txt", kPatchCap);
  const auto at_cap = repo.commit("at cap", {{"exact.txt", exact}});
  const auto within = commit_patch(at_cap, "exact.txt");
  EXPECT_EQ(within.byte_count, kPatchCap);
  // A patch of exactly 524,288 bytes is still whole; it takes one more byte to be cut. Its seven
  // lines are five file headers, the hunk header and the added line.
  EXPECT_FALSE(within.truncated);
  EXPECT_EQ(within.lines.size(), 7u);
  EXPECT_EQ(within.new_content, exact);

  // Changing the one long line puts both its old and its new form in the patch, which makes it
  // about twice the cap.
  const auto over = repo.commit("over cap", {{"exact.txt", "z" + exact}});
  const auto cut = commit_patch(over, "exact.txt");
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.byte_count, repo.git({"diff", at_cap, over, "--", "exact.txt"}).size());
  // A cut patch gives no lines at all, not even the complete headers at its start, and blame and
  // contents are dropped with them. The byte count still covers the full output.
  EXPECT_TRUE(cut.lines.empty());
  EXPECT_TRUE(cut.line_blame.empty());
  EXPECT_FALSE(cut.old_content);
  EXPECT_FALSE(cut.new_content);
  EXPECT_TRUE(cut.content_truncated);
}

TEST_F(FilePatch, EachSideIsCutAtTheCapOnACharacterBoundary) {
  // 524,289 bytes whose last character, "é", straddles the cut.
  std::string lines;
  while (lines.size() + 64 < kPatchCap - 1) lines += std::string(63, 'l') + "\n";
  // The loop stops at 524,224 bytes, so 63 letters fill up to one byte below the cap. Only this
  // last line differs between the commits, which keeps the patch itself far below its own limit.
  lines += std::string(kPatchCap - 1 - lines.size(), 'm');
  const std::string cut_in_char = lines + "\xC3\xA9";
  const std::string at_cap = lines + "m";
  repo.commit("big", {{"wide.txt", at_cap}});
  const auto second = repo.commit("bigger", {{"wide.txt", cut_in_char}});
  const auto patch = commit_patch(second, "wide.txt");
  EXPECT_FALSE(patch.truncated);
  EXPECT_EQ(patch.old_content, at_cap);
  // The cut leaves the first of the two bytes of the last character, and that incomplete start
  // becomes one U+FFFD. The old side ends exactly at the cap and stays whole, so the flag comes
  // from the new side.
  EXPECT_EQ(patch.new_content, lines + "\xEF\xBF\xBD");
  EXPECT_TRUE(patch.content_truncated);
}

// Automatic reads do not run a textconv the repository names: a patch of a
// file using that driver says so; one the user names, or none, is not a loss.
TEST(FilePatchNotes, APatchWithoutTheRepositorysTextconvSaysSo) {
  struct Row {
    const char* local_textconv;
    const char* global_textconv;
    const char* file;
    bool noted;
  };
  // A note needs both a file that uses driver x, which only *.bin does, and a textconv set in the
  // repository alone. In the last row the user names the same driver, so nothing is reported as
  // lost.
  const Row rows[] = {
      {"rev", nullptr, "a.bin", true},
      {"rev", nullptr, "a.txt", false},
      {nullptr, nullptr, "a.bin", false},
      {nullptr, "rev", "a.bin", false},
      {"rev", "rev", "a.bin", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + (row.local_textconv ? " local" : "") +
                 (row.global_textconv ? " global" : ""));
    GitFixture repo;
    repo.commit("base", {{".gitattributes", "*.bin diff=x\n"}, {"a.bin", "one\n"},
                         {"a.txt", "one\n"}});
    const auto second = repo.commit("second", {{"a.bin", "two\n"}, {"a.txt", "two\n"}});
    if (row.local_textconv) repo.git({"config", "diff.x.textconv", row.local_textconv});
    if (row.global_textconv) repo.git({"config", "--global", "diff.x.textconv", row.global_textconv});
    auto payload = query_commit_file_patch_in_repository(repo.path(), second, std::nullopt,
                                                         FilePatchRequest{row.file});
    ASSERT_TRUE(payload) << payload.error().message();
    const Json json = *payload;
    if (row.noted) {
      EXPECT_EQ(json["patch"]["notes"], Json::array({kShownWithoutTextconv}));
    } else {
      // Without a note the key is missing altogether; it is not an empty list.
      EXPECT_FALSE(json["patch"].contains("notes"));
    }
  }
}

TEST(PatchArguments, FollowTheOptionsAndPathspecs) {
  const std::filesystem::path repo = "/r";
  using Args = std::vector<std::string>;
  // With a parent the command is a diff from old to new, although the function takes the new
  // commit first. The second -C follows the subcommand and asks for copy detection, unlike the
  // first, which sets the directory. The literal prefix keeps wildcards in file names from
  // matching other files.
  EXPECT_EQ(patch_arguments(repo, "new", "old", "b.txt", "a.txt", PatchWhitespace::IgnoreAll,
                            std::nullopt),
            (Args{"-c", "diff.suppressBlankEmpty=false", "-C", "/r", "diff", "--no-ext-diff",
                  "--no-color", "-M", "-C", "--unified=3", "--src-prefix=a/", "--dst-prefix=b/",
                  "old", "new", "--ignore-all-space", "--", ":(literal)b.txt", ":(literal)a.txt"}));
  // Without a parent, diff-tree with --root shows the whole commit as added. Equal old and new
  // paths give a single pathspec.
  EXPECT_EQ(patch_arguments(repo, "new", std::nullopt, "x", "x", PatchWhitespace::IgnoreChanges, 0),
            (Args{"-c", "diff.suppressBlankEmpty=false", "-C", "/r", "diff-tree", "--root",
                  "--no-commit-id", "-r", "-p", "--no-ext-diff", "--no-color", "-M", "-C",
                  "--unified=0", "--src-prefix=a/", "--dst-prefix=b/", "new",
                  "--ignore-space-change", "--", ":(literal)x"}));
  // Position 9 holds the context option. A request for 200,000 lines is lowered to 100,000.
  EXPECT_EQ(patch_arguments(repo, "n", "o", "x", std::nullopt, PatchWhitespace::Show, 200000)[9],
            "--unified=100000");
  EXPECT_EQ(patch_whitespace_from_name("ignoreChanges"), PatchWhitespace::IgnoreChanges);
  EXPECT_FALSE(patch_whitespace_from_name("ignore"));
}

}  // namespace
}  // namespace quorvanta::commit_details::patch
