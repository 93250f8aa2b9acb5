/*
 * Resolves paths, loads image previews and launches programs against a real temporary worktree.
 * The fixture builds that worktree and points PATH at a folder of its own; a test that launches
 * something first puts a script there under the name the code looks up, then reads the script's
 * log to see which arguments arrived. Expected paths mostly start from the canonical root, because
 * resolved results have their links followed. Error cases compare the message text, so the wording
 * is part of what is held fixed here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "commit_details/opener/paths.hpp"
#include "commit_details/opener/worktree_files.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::commit_details::opener {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDirectory;
using testing::write_file;

// Images up to this many bytes are previewed.
constexpr std::uintmax_t kLargestPreview = 26'214'400;

// A worktree with a file, a folder and links, and a bin folder that is the
// whole PATH, holding stand-in programs that record their arguments.
class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(worktree / "dir/sub");
    write_file(worktree / "dir/file.txt", "x");
    write_file(dir / "outside.txt", "secret");
    // The link's name is inside the worktree but its target is beside it, so a check on the path's
    // text alone would accept it. The alias below points back inside and must stay usable.
    fs::create_symlink(dir / "outside.txt", worktree / "leak.txt");
    fs::create_symlink(worktree / "dir/file.txt", worktree / "alias.txt");
    fs::create_directories(bin);
    // Replacing PATH rather than extending it means that a program the test did not put there
    // cannot be found, even on a machine that has a real xdg-open or code.
    environment.set("PATH", bin.string());
  }

  // A stand-in that appends its arguments, one a line, to `log`, then runs `then`.
  void stand_in(const fs::path& program, std::string_view then = "exit 0") {
    // The log is appended to and never emptied, so several launches in one test add up in call
    // order. The log's path stands in single quotes in the script and therefore must not contain
    // one.
    testing::write_script(program, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                                       "'; done\n" + std::string(then) + "\n");
  }

  // The recorded arguments.
  std::string recorded() { return read_file(log); }

  // The recorded arguments of a program we did not wait for: polled until
  // they read `expected`, or for ten seconds.
  std::string recorded_eventually(const std::string& expected) {
    // The whole text is compared, so a half-written log does not end the wait. After the last
    // round the latest text is returned, empty if no log appeared, and the caller's comparison
    // then shows what was missing.
    std::string text;
    for (int i = 0; i < 1000; ++i) {
      if (fs::exists(log) && (text = read_file(log)) == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  // Throws when the path does not exist, so it suits only paths the test has already made.
  fs::path canonical(const fs::path& path) { return fs::canonical(path); }

  testing::ScopedEnvironment environment;
  // The three paths below are built from this member, and members are initialised in order of
  // declaration, so it must stay above them.
  TempDirectory dir;
  fs::path worktree = dir / "work";
  fs::path bin = dir / "bin";
  fs::path log = dir / "args.log";
};

TEST_F(Opener, WorktreePathsStayInsideTheWorktree) {
  // Where a path ends up is not the only test: "./x" would land inside and "dir/.." on the root
  // itself, yet both are refused. A dot in the middle, as in "dir/./file.txt" below, is accepted.
  for (const char* refused :
       {"../x", "./x", ".", "/etc/passwd", "a/../../x", "dir/..", "leak.txt"}) {
    const auto resolved = resolve_worktree_path(worktree, refused);
    ASSERT_FALSE(resolved) << refused;
    EXPECT_EQ(resolved.error().message(),
              "selected file path is outside the repository worktree");
  }
  const fs::path root = canonical(worktree);
  EXPECT_EQ(resolve_worktree_path(worktree, "dir/./file.txt").value(), root / "dir/file.txt");
  EXPECT_EQ(resolve_worktree_path(worktree, "dir//file.txt").value(), root / "dir/file.txt");
  // Neither the folder nor the file exists, yet the path resolves, so a file deleted from the
  // checkout can still be named.
  EXPECT_EQ(resolve_worktree_path(worktree, "gone/new.txt").value(), root / "gone/new.txt");
  EXPECT_EQ(resolve_worktree_path(worktree, "").value(), root);
  EXPECT_EQ(resolve_worktree_path(worktree, "alias.txt").value(), root / "dir/file.txt");
  // A missing worktree gives the system's own error, not the one about leaving the worktree.
  EXPECT_EQ(resolve_worktree_path(dir / "none", "x").error().message(),
            "No such file or directory");
}

TEST_F(Opener, WorktreeFilesMustBeExistingRegularFiles) {
  // The messages repeat the path as it was given, with "dir//sub" keeping both slashes. The empty
  // path resolves to the root, which is a folder and so fails as not a file.
  const struct {
    const char* file_path;
    const char* error;
  } cases[] = {
      {"dir/missing.txt",
       "this file no longer exists in the current checkout: dir/missing.txt"},
      {"dir//sub", "the current checkout path is not a file: dir//sub"},
      {"", "the current checkout path is not a file: "},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_worktree_file(worktree, c.file_path);
    ASSERT_FALSE(resolved) << c.file_path;
    EXPECT_EQ(resolved.error().message(), c.error);
  }
}

TEST_F(Opener, LocalFilesAreAbsoluteOrHomeRelativeExistingFiles) {
  write_file(dir / "home/notes.txt", "n");
  environment.set("HOME", (dir / "home").string());
  EXPECT_EQ(resolve_local_file("~/notes.txt").value(), canonical(dir / "home/notes.txt"));
  // Only "~/" is expanded; a bare "~" and "~user" count as relative paths and are refused before
  // the disk matters.
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {"~", "local file paths must be absolute"},
      {"~user/notes.txt", "local file paths must be absolute"},
      {"notes.txt", "local file paths must be absolute"},
      {(dir / "nothing").string(), "the linked local file does not exist"},
      {(dir / "home").string(), "the linked local path is not a file"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_local_file(c.path).error().message(), c.error) << c.path;
  // Without HOME the home folder comes from USERPROFILE; only when both are gone does "~/" fail.
  environment.unset("HOME").set("USERPROFILE", (dir / "home").string());
  EXPECT_TRUE(resolve_local_file("~/notes.txt"));
  environment.unset("USERPROFILE");
  EXPECT_EQ(resolve_local_file("~/notes.txt").error().message(),
            "home directory is unavailable");
}

TEST_F(Opener, ImageTypesComeFromTheExtension) {
  // The last extension decides, in either case. By the rules of std::filesystem ".png" is a name
  // without an extension, and "x.png." has just a dot as its extension. The folder "d" is never
  // made, so the answer cannot come from file content.
  const struct {
    const char* name;
    std::optional<std::string> type;
  } cases[] = {
      {"IMAGE.PNG", "image/png"}, {"photo.jpg", "image/jpeg"}, {"a.b.JPEG", "image/jpeg"},
      {"x.svg", "image/svg+xml"}, {"x.apng", "image/apng"},    {"x.avif", "image/avif"},
      {"x.gif", "image/gif"},     {"x.webp", "image/webp"},    {"icon.bmp", std::nullopt},
      {"png", std::nullopt},      {".png", std::nullopt},      {"x.png.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(image_mime_type(dir / "d" / c.name), c.type) << c.name;
}

TEST_F(Opener, PreviewsSmallImagesWholeAndRefusesLargeOrOtherFiles) {
  // The length is given because the literal holds zero bytes; without it the string would end
  // after the first 8 of its 16 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  write_file(worktree / "dir/Tiny.PNG", png);
  const auto preview = load_image_preview_in_worktree(worktree, "dir/Tiny.PNG");
  ASSERT_TRUE(preview) << preview.error().message();
  EXPECT_EQ(Json(*preview).dump(),
            R"({"mime_type":"image/png","bytes":[137,80,78,71,13,10,26,10,0,0,0,13,73,72,68,82]})");

  write_file(worktree / "limit.gif", "");
  // Growing an empty file sets its size without writing 25 MiB from the test. The limit is
  // inclusive: 26214400 bytes load, and one byte more is refused.
  fs::resize_file(worktree / "limit.gif", kLargestPreview);
  const auto at_limit = load_image_preview_in_worktree(worktree, "limit.gif");
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->bytes.size(), kLargestPreview);
  fs::resize_file(worktree / "limit.gif", kLargestPreview + 1);
  EXPECT_EQ(load_image_preview_in_worktree(worktree, "limit.gif").error().message(),
            "selected image is too large to preview");
  write_file(worktree / "icon.bmp", "BM");
  EXPECT_EQ(load_image_preview_in_worktree(worktree, "icon.bmp").error().message(),
            "selected working-tree file is not a supported image");
  // The folder is reported as not a file rather than as an unsupported image, so that check comes
  // before the one on the type.
  EXPECT_EQ(load_image_preview_in_worktree(worktree, "dir").error().message(),
            "the current checkout path is not a file: dir");
}

TEST_F(Opener, OpensFilesWithTheDesktopOpenerAndReportsItsFailure) {
  stand_in(bin / "xdg-open");
  ASSERT_TRUE(open_file_in_worktree(worktree, "alias.txt", 12, "  \t"));
  EXPECT_EQ(recorded(), (canonical(worktree) / "dir/file.txt").string() + "\n");

  stand_in(bin / "xdg-open", "exit 3");
  EXPECT_EQ(
      open_file_in_worktree(worktree, "dir/file.txt", std::nullopt, std::nullopt).error().message(),
      "file opener exited with status exit status: 3");
  // The script kills its own shell, so it ends by a signal and has no exit status to report.
  stand_in(bin / "xdg-open", "kill -9 $$");
  EXPECT_EQ(open_local_file((worktree / "dir/file.txt").string()).error().message(),
            "file opener exited with status signal: 9 (SIGKILL)");
  fs::remove(bin / "xdg-open");
  EXPECT_TRUE(open_local_file((worktree / "dir/file.txt").string())
                  .error()
                  .message()
                  .starts_with("could not open file: "));
}

TEST_F(Opener, RevealsFoldersParentsAndTheNearestFolderAboveADeletedFile) {
  stand_in(bin / "xdg-open");
  const fs::path root = canonical(worktree);
  ASSERT_TRUE(reveal_file_in_worktree(worktree, "dir/sub"));
  ASSERT_TRUE(reveal_file_in_worktree(worktree, "dir/file.txt"));
  ASSERT_TRUE(reveal_file_in_worktree(worktree, "dir/gone/deeper/deleted.txt"));
  ASSERT_TRUE(reveal_file_in_worktree(worktree, ""));
  ASSERT_TRUE(reveal_local_file((worktree / "alias.txt").string()));
  // In order: a folder is shown itself, a file by its parent, a deleted file by the nearest folder
  // that still exists, the empty path by the root, and a link by the folder of its target.
  EXPECT_EQ(recorded(), (root / "dir/sub").string() + "\n" + (root / "dir").string() + "\n" +
                            (root / "dir").string() + "\n" + root.string() + "\n" +
                            (root / "dir").string() + "\n");
  EXPECT_EQ(reveal_file_in_worktree(worktree, "../x").error().message(),
            "selected file path is outside the repository worktree");
  // Unlike a worktree path, a linked local path that is a folder is refused here.
  EXPECT_EQ(reveal_local_file(worktree.string()).error().message(),
            "the linked local path is not a file");
}

TEST_F(Opener, StartsEditorsOfTheCodeFamilyAtTheLine) {
  const fs::path file = canonical(worktree) / "dir/file.txt";
  const auto code = editor_launch("/usr/bin/code", worktree, file, 12);
  EXPECT_EQ(code.program, "/usr/bin/code");
  EXPECT_EQ(code.arguments,
            (std::vector<std::string>{worktree.string(), "--goto", file.string() + ":12:1"}));
  EXPECT_EQ(editor_launch("/opt/Code-Insiders", worktree, file, 0).arguments.back(), file.string());
  EXPECT_EQ(editor_launch("/Applications/Visual Studio Code.app", worktree, file, 3).program,
            "/Applications/Visual Studio Code.app/Contents/Resources/app/bin/code");
  // An editor outside the family gets just the two paths, and the line is dropped.
  const auto vim = editor_launch("/usr/bin/vim", worktree, file, 12);
  EXPECT_EQ(vim.arguments, (std::vector<std::string>{worktree.string(), file.string()}));

  stand_in(bin / "code");
  // The spaces around the name are trimmed before the lookup. An editor is not waited for, so the
  // log has to be polled.
  ASSERT_TRUE(open_file_in_worktree(worktree, "dir/file.txt", 7, " code "));
  const std::string expected = worktree.string() + "\n--goto\n" + file.string() + ":7:1\n";
  EXPECT_EQ(recorded_eventually(expected), expected);
  EXPECT_TRUE(open_file_in_worktree(worktree, "dir/file.txt", 7, (dir / "no-editor").string())
                  .error()
                  .message()
                  .starts_with("could not open editor: "));
}

}  // namespace
}  // namespace quorvanta::commit_details::opener
