/*
 * Checks how images and files handed to an agent are copied into a private folder in the user's
 * cache, read back from there and cleared once they are a day old. The fixture points the home,
 * cache, data and temporary directories into a directory of its own, so a test can look at what
 * the commands store directly on disk. Calls go through the test app as JSON, apart from those
 * that try the size limit with large data. Many cases are refusals, where the exact error shows
 * which check comes first. A separate empty directory under the data directory is covered at the
 * end.
 */
#include "commands/agent_attachments.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/answer_text.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::commands {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::read_file;
using testing::write_file;

// 10 * 1024 * 1024 bytes, which the error texts call 10 MB. The limit itself is still allowed;
// 10,485,761 bytes are refused.
constexpr std::size_t kLimit = 10'485'760;

// The permission bits of the entry itself: a symbolic link is not followed.
mode_t entry_mode_of(const fs::path& path) {
  // Zeroed first, so a failed lstat, which is noted without stopping the test, gives mode 0 and
  // not a random value. The mask 07777 keeps the set-ID and sticky bits, so a comparison with 0600
  // also fails if one of those is set.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Sets the file's modification time to `age` before now.
void age_file(const fs::path& path, std::chrono::seconds age) {
  const auto then = std::chrono::system_clock::now() - age;
  const auto since_epoch = then.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // utimensat takes the access time first and the modification time second. The second keeps the
  // part below a second: 12.5 s since the epoch becomes {12, 500000000}. Cutting it off would make
  // a file up to a second older than asked, and the clean-up test has just one second to spare.
  const timespec times[2] = {
      {seconds.count(), 0},
      {seconds.count(),
       static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count())}};
  // Sets the time of a link itself, not of its target. Otherwise "old-link" in the clean-up test
  // would stay new, and its being kept would show nothing.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class AgentAttachments : public ::testing::Test {
 protected:
  // The app member is built before SetUp runs, so these directories take effect because the
  // commands read the environment when they are called. Tests that change a variable halfway rely
  // on the same.
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(dir / "tmp");
    environment.set("HOME", home().string())
        .set("XDG_CACHE_HOME", (dir / "cache").string())
        .set("XDG_DATA_HOME", (dir / "data").string())
        .set("TMPDIR", (dir / "tmp").string());
  }

  fs::path home() const { return dir / "home"; }
  // Follows from the XDG_CACHE_HOME set above and has to change with it.
  fs::path folder() const { return dir / "cache/quorvanta/agent-attachments"; }

  // Lists direct entries of any kind, in no fixed order. A folder that does not exist yet counts
  // as empty, because directory_iterator would throw on it.
  std::vector<fs::path> stored() const {
    std::vector<fs::path> files;
    if (!fs::exists(folder())) return files;
    for (const auto& entry : fs::directory_iterator(folder())) files.push_back(entry.path());
    return files;
  }

  Answer save_image(Json bytes, const std::string& mime_type) {
    return app.call("save_agent_clipboard_image", {{"bytes", std::move(bytes)}, {"mimeType", mime_type}});
  }
  // The MIME type is text/plain whatever the name, so differences between the names tried below
  // come from the name alone.
  Answer save_file(const std::string& name, Json bytes) {
    return app.call("save_agent_file_attachment",
                    {{"fileName", name}, {"bytes", std::move(bytes)}, {"mimeType", "text/plain"}});
  }
  Answer drop(const std::vector<std::string>& paths) {
    return app.call("save_agent_dropped_attachments", {{"paths", paths}});
  }
  Answer read_back(const std::string& path) {
    return app.call("read_agent_clipboard_image", {{"path", path}});
  }

  // Members are destroyed in reverse order, so the app goes first and the directory it works in
  // last.
  testing::TempDirectory dir;
  testing::ScopedEnvironment environment;
  testing::TestApp app;
};

TEST_F(AgentAttachments, ClipboardImagesArePrivateCopiesWithinTheSizeLimit) {
  // The limits are checked on the decoded bytes; ten million JSON numbers
  // through the dispatcher would only measure the JSON library.
  for (const std::size_t size : {std::size_t{0}, kLimit + 1}) {
    const auto refused = save_agent_clipboard_image(AttachmentBytes(size, 0x5a), "image/png");
    ASSERT_FALSE(refused) << size;
    EXPECT_EQ(refused.error(), "Clipboard image must be between 1 byte and 10 MB");
  }
  const auto empty = save_image(Json::array(), "image/png");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Clipboard image must be between 1 byte and 10 MB");
  // The single byte is within the limits, so the type alone causes the refusal: its spelling is
  // compared with regard to case.
  const auto wrong_case = save_image(Json::array({1}), "image/PNG");
  ASSERT_FALSE(wrong_case);
  EXPECT_EQ(wrong_case.error(), "Unsupported clipboard image type");
  // A refused save must not leave a file behind.
  EXPECT_TRUE(stored().empty());

  const auto largest = save_agent_clipboard_image(AttachmentBytes(kLimit, 0x5a), "image/png");
  ASSERT_TRUE(largest) << largest.error();
  const fs::path copy = *largest;
  EXPECT_EQ(copy.parent_path(), folder());
  EXPECT_TRUE(copy.filename().string().starts_with("agent-image-"));
  EXPECT_EQ(copy.extension(), ".png");
  EXPECT_EQ(fs::file_size(copy), kLimit);
  // Read and write for the owner alone. The folder also needs the owner's execute bit, without
  // which the files in it could not be opened.
  EXPECT_EQ(entry_mode_of(copy), 0600U);
  EXPECT_EQ(entry_mode_of(folder()), 0700U);

  // The bytes include a zero and values above 127, so the comparison after reading back would
  // catch a copy that ends at a zero or takes bytes as signed.
  const auto jpeg = save_image(Json::array({0xff, 0xd8, 0x00}), "image/jpeg");
  ASSERT_TRUE(jpeg) << jpeg.error();
  EXPECT_EQ(fs::path(jpeg->get<std::string>()).extension(), ".jpg");

  // The read-back round trip.
  const auto back = read_back(jpeg->get<std::string>());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->dump(), Json({{"path", jpeg->get<std::string>()},
                                {"bytes", Json::array({0xff, 0xd8, 0x00})},
                                {"mimeType", "image/jpeg"}})
                              .dump());
}

TEST_F(AgentAttachments, NamedFilesKeepACleanedName) {
  struct Case {
    std::string name;
    std::string expected;  // the end of the copy's name, or the error
    bool saved;
  };
  // 100 + 16 + 4 = 120 characters. The cut after 96 falls within the run of "a", so neither a "b"
  // nor the extension is left in the copy's name.
  const std::string long_name = std::string(100, 'a') + std::string(16, 'b') + ".txt";  // 120
  // Spaces and parentheses each become an underscore, while letters outside ASCII stay. The
  // leading "-" in the expected ending ties it to the start of the cleaned name, so nothing extra
  // can stand before it. The long name is accepted although its copy has no extension left, so the
  // type is judged on the name as given. Names with a path separator, ".." and the empty name
  // count as invalid; a name without a usable extension, such as ".env" or "notes.", is refused
  // for its type instead.
  const Case cases[] = {
      {"my report (final).txt", "-my_report__final_.txt", true},
      {"Notes.MD", "-Notes.MD", true},
      {"r\u00e9sum\u00e9 \u65e5\u672c.md", "-r\u00e9sum\u00e9_\u65e5\u672c.md", true},
      {"photo.PNG", "-photo.PNG", true},  // stored as a file, not an image
      {long_name, "-" + std::string(96, 'a'), true},
      {"../x.txt", "Attached file name is invalid", false},
      {"dir/x.txt", "Attached file name is invalid", false},
      {"..", "Attached file name is invalid", false},
      {"", "Attached file name is invalid", false},
      {".env", "This file type cannot be attached", false},
      {"Makefile", "This file type cannot be attached", false},
      {"notes.", "This file type cannot be attached", false},
      {"tool.exe", "This file type cannot be attached", false},
  };
  for (const auto& c : cases) {
    // 104 and 105 are the letters of "hi", which is read from the copy below.
    const auto answer = save_file(c.name, Json::array({104, 105}));
    ASSERT_EQ(answer.has_value(), c.saved) << c.name;
    if (!c.saved) {
      EXPECT_EQ(answer.error(), c.expected) << c.name;
      continue;
    }
    const fs::path copy = answer->get<std::string>();
    EXPECT_EQ(copy.parent_path(), folder());
    EXPECT_TRUE(copy.filename().string().starts_with("agent-file-")) << copy;
    EXPECT_TRUE(copy.filename().string().ends_with(c.expected)) << copy;
    EXPECT_EQ(read_file(copy), "hi");
    EXPECT_EQ(entry_mode_of(copy), 0600U);
  }
  const auto empty = save_file("a.txt", Json::array());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Attached files must be between 1 byte and 10 MB.");
}

TEST_F(AgentAttachments, DroppedFilesAreSortedIntoImagesAndFiles) {
  write_file(dir / "in/PHOTO.JPG", "jpeg");
  // The link has no extension of its own. The drop follows it and takes name and type from the
  // target, which is why the answer says PHOTO.JPG and the copy ends in a lower-case ".jpg".
  fs::create_symlink(dir / "in/PHOTO.JPG", dir / "in/link");
  write_file(dir / "in/table.csv", "a,b\n");
  const auto answer = drop({(dir / "in/link").string(), (dir / "in/table.csv").string()});
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 2U);

  const auto& image = (*answer)[0];
  const fs::path image_copy = image["path"].get<std::string>();
  EXPECT_EQ(image_copy.parent_path(), folder());
  EXPECT_EQ(image_copy.extension(), ".jpg");
  EXPECT_EQ(read_file(image_copy), "jpeg");
  // An image comes back with its content, here the letters of "jpeg" as numbers, so it can be used
  // without a read-back.
  EXPECT_EQ(image.dump(), Json({{"kind", "image"},
                                {"name", "PHOTO.JPG"},
                                {"path", image_copy.string()},
                                {"bytes", Json::array({106, 112, 101, 103})},
                                {"mimeType", "image/jpeg"}})
                              .dump());
  const auto& file = (*answer)[1];
  EXPECT_EQ(file["kind"], "file");
  EXPECT_EQ(file["name"], "table.csv");
  // A file that is no image has null for content and type; the caller gets the path of the copy.
  EXPECT_EQ(file["bytes"], nullptr);
  EXPECT_EQ(file["mimeType"], nullptr);
  EXPECT_TRUE(file["path"].get<std::string>().ends_with("-table.csv"));
  EXPECT_EQ(read_file(file["path"].get<std::string>()), "a,b\n");
}

TEST_F(AgentAttachments, DropRefusals) {
  write_file(dir / "in/a.txt", "a");
  write_file(dir / "in/empty.txt", "");
  write_file(dir / "in/big.txt", std::string(kLimit + 1, 'x'));
  write_file(dir / "in/notes", "n");
  // The name has an accepted extension, so the refusal can come only from its being a directory.
  fs::create_directories(dir / "in/folder.txt");
  struct Case {
    std::vector<std::string> paths;
    std::string error;
  };
  // The 21 paths all name the same good file, so it is their number that is refused, and repeated
  // paths are counted each time. The path with the NUL needs the explicit length 5: built from the
  // literal alone, the string would end at once and leave the valid path of a.txt.
  const Case cases[] = {
      {{}, "Drop between 1 and 20 files at a time"},
      {std::vector<std::string>(21, (dir / "in/a.txt").string()),
       "Drop between 1 and 20 files at a time"},
      {{"in/a.txt"}, "Dropped file path is invalid"},
      // Not a.txt cut short at the NUL.
      {{(dir / "in/a.txt").string() + std::string("\0.png", 5)}, "Dropped file path is invalid"},
      {{(dir / "in/missing.txt").string()},
       "Could not access dropped file: No such file or directory (os error 2)"},
      {{(dir / "in/folder.txt").string()}, "Only regular files can be attached"},
      {{(dir / "in/empty.txt").string()}, "Attached files must be between 1 byte and 10 MB."},
      {{(dir / "in/big.txt").string()}, "Attached files must be between 1 byte and 10 MB."},
      {{(dir / "in/notes").string()}, "This file type cannot be attached"},
  };
  for (const auto& c : cases) {
    const auto answer = drop(c.paths);
    ASSERT_FALSE(answer) << c.error;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(stored().empty());

  // The first failure ends the drop; the copies made before it stay.
  const auto partly = drop({(dir / "in/a.txt").string(), (dir / "in/folder.txt").string()});
  ASSERT_FALSE(partly);
  EXPECT_EQ(partly.error(), "Only regular files can be attached");
  // a.txt was copied before folder.txt failed. The answer holds just the error, so the caller does
  // not learn the path of that copy.
  EXPECT_EQ(stored().size(), 1U);
}

TEST_F(AgentAttachments, ReadBackAcceptsOnlyPrivateImagesDirectlyInTheFolder) {
  const auto saved = save_image(Json::array({1, 2}), "image/png");
  ASSERT_TRUE(saved) << saved.error();
  write_file(folder() / "upper.PNG", "x");
  write_file(folder() / "sub/inner.png", "x");
  write_file(folder() / "empty.gif", "");
  write_file(folder() / "notes.txt", "x");
  write_file(dir / "outside.png", "x");
  // Points to an image that can be read back under its own name, so the refusal below is due to
  // the link and not to the content.
  fs::create_symlink(saved->get<std::string>(), folder() / "link.png");
  struct Case {
    std::string path;
    std::string error;
  };
  const std::string f = folder().string();
  // The errors show the order of the checks. Location comes first and goes by the path as written:
  // "sub/.." is refused although it leads back to the folder. The kind of entry comes before the
  // extension, so "sub", which has none, is reported as no regular file. Extensions have to be in
  // lower case, unlike those of dropped files.
  const Case cases[] = {
      {f + "/upper.PNG", "Unsupported image attachment type"},
      {f + "/notes.txt", "Unsupported image attachment type"},
      {f + "/sub/inner.png", "Image attachment path is outside the private attachment directory"},
      {f + "/sub/../upper.png", "Image attachment path is outside the private attachment directory"},
      {(dir / "outside.png").string(), "Image attachment path is outside the private attachment directory"},
      {"upper.png", "Image attachment path is outside the private attachment directory"},
      {f + "/link.png", "Image attachment is not a private regular file"},
      {f + "/sub", "Image attachment is not a private regular file"},
      {f + "/missing.png", "Could not inspect image attachment: No such file or directory (os error 2)"},
      {f + "/empty.gif", "Image attachment is missing or exceeds the 10 MB limit"},
  };
  for (const auto& c : cases) {
    const auto answer = read_back(c.path);
    ASSERT_FALSE(answer) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
  // Repeated separators and "." components name the same folder.
  const auto same = read_back(f + "//./" + fs::path(saved->get<std::string>()).filename().string());
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ((*same)["bytes"], Json::array({1, 2}));
}

TEST_F(AgentAttachments, TheOlderTemporaryImageFolderIsStillRead) {
  const auto legacy = dir / "tmp/quorvanta-agent-images";
  write_file(legacy / "old.webp", "webp");
  // Opened to everyone on purpose: reading from the folder has to bring it back to 0700, which is
  // checked below.
  fs::permissions(legacy, fs::perms::all);
  const auto answer = read_back((legacy / "old.webp").string());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["mimeType"], "image/webp");
  EXPECT_EQ(entry_mode_of(legacy), 0700U);

  // A link in its place is no private folder.
  fs::rename(legacy, dir / "tmp/real");
  // The image can still be reached through the old path, but with a link in the folder's place the
  // path gets the same error as one outside.
  fs::create_directory_symlink(dir / "tmp/real", legacy);
  const auto linked = read_back((legacy / "old.webp").string());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "Image attachment path is outside the private attachment directory");
}

TEST_F(AgentAttachments, TheFolderMustBeARealDirectoryOfTheHomeOwner) {
  // A link to a directory in the folder's place refuses every operation.
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(folder().parent_path());
  fs::create_directory_symlink(dir / "elsewhere", folder());
  // All four calls are made while the list is built, before the first answer is checked.
  for (const auto& answer :
       {save_image(Json::array({1}), "image/png"), save_file("a.txt", Json::array({1})),
        read_back((folder() / "a.png").string()), app.call("cleanup_agent_clipboard_images")}) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Agent attachment location is not a private directory");
  }
  // Removes the link itself and leaves its target alone.
  fs::remove(folder());

  // Leaves neither variable to derive the cache directory from.
  environment.unset("XDG_CACHE_HOME").unset("HOME");
  const auto no_cache = app.call("cleanup_agent_clipboard_images");
  ASSERT_FALSE(no_cache);
  EXPECT_EQ(no_cache.error(), "Could not locate the private application cache directory");
}

TEST_F(AgentAttachments, CopiesOfAnotherOwnerAreRefused) {
  const auto saved = save_image(Json::array({1}), "image/gif");
  ASSERT_TRUE(saved) << saved.error();
  const std::string copy = saved->get<std::string>();
  // Giving a file to another user takes root. As root the copy is handed over first and the folder
  // after it, which gives each of the two errors in turn. Any other user moves HOME to a directory
  // of another owner instead: the folder keeps its owner but no longer matches that of the home
  // directory, and only the folder's error is checked.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(copy.c_str(), 4242, 4242), 0);
    EXPECT_EQ(error_of(read_back(copy)), "Agent attachment file belongs to another user");
    ASSERT_EQ(::chown(folder().c_str(), 4242, 4242), 0);
  } else {
    environment.set("HOME", "/");  // a home directory of another owner
  }
  // As root both the copy and the folder have a foreign owner by now, so this also shows that the
  // folder is checked before the file.
  EXPECT_EQ(error_of(read_back(copy)), "Agent attachment directory belongs to another user");
  EXPECT_EQ(error_of(save_image(Json::array({1}), "image/gif")),
            "Agent attachment directory belongs to another user");
}

TEST_F(AgentAttachments, CleanUpRemovesRegularFilesADayOld) {
  // The folder does not exist yet; clean-up counts nothing and does not fail.
  EXPECT_EQ(app.call("cleanup_agent_clipboard_images").value(), Json(0));
  EXPECT_EQ(app.call("attach_agent_clipboard_image").value(), Json(nullptr));

  write_file(folder() / "young", "x");
  write_file(folder() / "old", "x");
  fs::create_directories(folder() / "old-folder");
  fs::create_symlink(folder() / "young", folder() / "old-link");
  age_file(folder() / "old-folder", std::chrono::hours(48));
  age_file(folder() / "old-link", std::chrono::hours(48));
  // 86,400 seconds are exactly one day, and that is already old enough to be removed.
  age_file(folder() / "old", std::chrono::seconds(86'400));
  // The clean-up has to run within one second of this, or "young" reaches a full day as well and
  // the count becomes 2.
  age_file(folder() / "young", std::chrono::seconds(86'399));  // a second short of a day
  // Just "old" counts. The folder and the link are two days old but are no regular files.
  EXPECT_EQ(app.call("cleanup_agent_clipboard_images").value(), Json(1));
  EXPECT_FALSE(fs::exists(folder() / "old"));
  for (const char* kept : {"young", "old-folder", "old-link"}) {
    // symlink_status looks at the link itself; a plain exists would follow "old-link" to its
    // target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder() / kept))) << kept;
  }

  // Every save clears the day-old copies first.
  age_file(folder() / "young", std::chrono::hours(25));
  ASSERT_TRUE(save_file("a.md", Json::array({1})));
  EXPECT_FALSE(fs::exists(folder() / "young"));
}

TEST_F(AgentAttachments, TheEmptyAgentOriginIsPreparedOnce) {
  const auto first = app.call("prepare_empty_agent_origin");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->get<std::string>(), (dir / "data/quorvanta/empty-agent-origin").string());
  EXPECT_TRUE(fs::is_directory(first->get<std::string>()));
  // A file left in the directory must survive the second call, so preparing neither empties nor
  // recreates a directory that is there.
  write_file(fs::path(first->get<std::string>()) / "left.txt", "kept");
  EXPECT_EQ(app.call("prepare_empty_agent_origin").value(), *first);
  EXPECT_TRUE(fs::exists(fs::path(first->get<std::string>()) / "left.txt"));

  // The directory has to go before a plain file can take its name. Preparing then fails with the
  // system's own text for ENOTDIR and does not replace the file.
  fs::remove_all(first->get<std::string>());
  write_file(first->get<std::string>(), "a file in its place");
  const auto blocked = app.call("prepare_empty_agent_origin");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), support::system_error_text(ENOTDIR));
}

}  // namespace
}  // namespace quorvanta::commands
