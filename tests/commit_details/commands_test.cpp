/*
 * Calls the commit-details commands by name with JSON arguments, as a client would, and checks the
 * answers and exact error texts against a Git repository built for the test. SetUp fills the
 * repository first, since the arguments and expected ids come from its history. The tests then
 * cover refused input, ordinary answers, file names that are not UTF-8 under both readers, and
 * opening worktree files. Where an answer can be compared with Git's own output, Git is run on the
 * same repository to supply it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "commit_details/blame_cache.hpp"
#include "commit_details/history_fixture.hpp"
#include "commit_details/library_changed_files.hpp"
#include "support/base64.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/test_app.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details {
namespace {

using testing::GitFixture;

// GoogleTest builds a new fixture for each test, so commits and files made by one test are not
// seen by the next.
class CommitDetailsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    history = test::build_history(repo);
    // The blame belongs in the first answer here, however busy the machine.
    commit_details::patch::removed_line_blame_cache().set_wait(std::chrono::seconds(30));
  }

  // Gives a complete, valid set of patch arguments with the entries of extra laid over it, so a
  // test states only what it varies. history must already be built.
  Json patch_arguments(Json extra) {
    Json arguments{{"path", repo.path().string()},
                   {"commit", history.second},
                   {"filePath", "q.sql"},
                   {"whitespace", "ignoreAll"},
                   {"generation", 11}};
    // A key in extra replaces the default or is added, and a null value is stored as null. To
    // leave a key out altogether, erase it from the result.
    arguments.update(extra);
    return arguments;
  }

  // Members are destroyed in reverse order, so the app goes before the repository it was reading.
  GitFixture repo;
  test::History history;
  testing::TestApp app;
};

// A path Git would cut at a NUL or widen to the whole tree is refused before
// any Git run. (A line feed or carriage return is part of a name Git holds.)
TEST_F(CommitDetailsCommands, FilePathsThatDoNotNameOneFileAreRefused) {
  const std::string control = "file paths must not contain NUL characters";
  const std::string root = "file path must name a file, not the repository root";
  // The explicit length 13 keeps the NUL and the seven characters after it. Without it the string
  // would end at "q.sql", a valid path, and the case would test nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("q.sql\0ignored", 13), control},
      {"", root},
      {".", root},
      {"./", root},
      {"/", root}};
  for (const auto& [file_path, message] : cases) {
    // Dumping the path as JSON escapes the NUL, so a failure message shows the whole name.
    SCOPED_TRACE(Json(file_path).dump());
    const auto patch =
        app.call("query_commit_file_patch", patch_arguments({{"filePath", file_path}}));
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error(), message);
    // filePath is valid here, so the refusal can come only from oldPath, which has to obey the
    // same rule.
    const auto renamed = app.call("query_commit_file_patch",
                                  patch_arguments({{"filePath", "q.sql"}, {"oldPath", file_path}}));
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), message);
    const auto blame = app.call("query_line_blame", {{"path", repo.path().string()},
                                                     {"revision", "main"},
                                                     {"filePath", file_path},
                                                     {"startLine", 1},
                                                     {"endLine", 2},
                                                     {"generation", 5}});
    ASSERT_FALSE(blame);
    EXPECT_EQ(blame.error(), message);
  }
}

TEST_F(CommitDetailsCommands, AnswerDetailsPatchesAndBlameAsJson) {
  // main is the merge commit, so naming a parent decides which side it is compared with; the
  // answer must report that choice.
  const auto details = app.call("query_commit_details", {{"path", repo.path().string()},
                                                         {"commit", "main"},
                                                         {"parent", history.side},
                                                         {"generation", 2}});
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ((*details)["generation"], 2);
  EXPECT_EQ((*details)["commit"]["comparedParent"], history.side);

  const auto compare = app.call("query_compare_diff_details", {{"path", repo.path().string()},
                                                               {"base", history.root},
                                                               {"target", history.side},
                                                               {"generation", 3}});
  ASSERT_TRUE(compare) << compare.error();
  EXPECT_EQ((*compare)["commit"]["files"].size(), 1u);

  // An explicit null for contextLines is accepted, just like leaving the key out.
  const auto patch =
      app.call("query_commit_file_patch", patch_arguments({{"contextLines", nullptr}}));
  ASSERT_TRUE(patch) << patch.error();
  EXPECT_EQ((*patch)["contractVersion"], 1);
  // The generation comes back unchanged, here the 11 from patch_arguments, so a caller can match
  // an answer to its request.
  EXPECT_EQ((*patch)["generation"], 11);
  // This reads the blame from the first answer without asking again, so it depends on the long
  // wait set in SetUp.
  EXPECT_EQ((*patch)["patch"]["lineBlame"][0]["commit"], history.root);

  const auto compare_patch = app.call("query_compare_file_patch", {{"path", repo.path().string()},
                                                                   {"base", history.root},
                                                                   {"target", history.second},
                                                                   {"filePath", "b.txt"},
                                                                   {"oldPath", "a.txt"},
                                                                   {"whitespace", "show"},
                                                                   {"generation", 4}});
  ASSERT_TRUE(compare_patch) << compare_patch.error();
  EXPECT_EQ((*compare_patch)["patch"]["oldPath"], "a.txt");

  const auto blame = app.call("query_line_blame", {{"path", repo.path().string()},
                                                   {"revision", "main"},
                                                   {"filePath", "q.sql"},
                                                   {"startLine", 1},
                                                   {"endLine", 2},
                                                   {"generation", 5}});
  ASSERT_TRUE(blame) << blame.error();
  // The request named a branch, but the answer carries the commit id it resolved to.
  EXPECT_EQ((*blame)["revision"], history.merge);
  EXPECT_EQ((*blame)["lines"].size(), 2u);
}

// The text of a patch answer's lines, as Git wrote them.
std::string patch_text(const Json& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line["content"].get<std::string>();
    const auto ending = line["lineEnding"].get<std::string>();
    // Any other ending adds nothing, which covers a line that ends without a line break. "a" with
    // "crLf" becomes "a\r\n".
    text += ending == "lf" ? "\n" : ending == "crLf" ? "\r\n" : "";
  }
  return text;
}

// A name Git holds that is not UTF-8 is listed readable (with U+FFFD) and as
// its bytes, by the library reader and by the command line alike; the patch
// asked for by those bytes is Git's own, and the readable stand-in names no
// file. The answers are read back from the text the page receives.
TEST_F(CommitDetailsCommands, NamesThatAreNotUtf8AreListedAndPatchedByTheirBytes) {
  // In UTF-8 the byte E9 opens a three-byte sequence, but a plain ASCII character follows it in
  // both names, so neither is valid.
  const std::string name = "caf\xe9.txt";
  const std::string moved = "r\xe9sum\xe9.txt";
  repo.commit("Latin-1 name", {{name, "un\ndeux\n"}});
  const auto changed = repo.commit("Change it", {{name, "un\ndeux\ntrois\n"}});
  // The rename leaves the content alone, so Git pairs the two names as an exact rename.
  repo.git({"mv", "--", name, moved});
  repo.git({"commit", "-q", "-m", "Rename it"});
  // rev-parse ends its output with a line feed; the first 40 characters are the id alone.
  const auto renamed = repo.git({"rev-parse", "HEAD"}).substr(0, 40);

  struct Case {
    std::string commit;
    std::string path;
    std::optional<std::string> old_path;
  };
  // One commit changes the file under a single name, the other renames it, so old paths are tested
  // both absent and present.
  const std::vector<Case> cases = {{changed, name, std::nullopt}, {renamed, moved, name}};
  // Writes the answer out as text and parses it again, so the checks see what survives that trip,
  // not the values held in memory.
  const auto received = [](const commands::Answer& answer) {
    return Json::parse(support::json::to_compact_text(*answer));
  };
  // Wraps base64 text in the object form that marks a path as bytes; null stays null, for a change
  // with no old path.
  const auto bytes_argument = [](const Json& bytes) {
    return bytes.is_null() ? Json(nullptr) : Json{{"bytes", bytes}};
  };
  const auto readable = [](const std::optional<std::string>& bytes) {
    return bytes ? Json(support::utf8::decode_lossy(*bytes)) : Json(nullptr);
  };
  // For "caf\xe9.txt" this gives "Y2Fm6S50eHQ=", from which the E9 byte can be recovered exactly.
  const auto encoded = [](const std::optional<std::string>& bytes) {
    return bytes ? Json(support::base64::encode(*bytes)) : Json(nullptr);
  };

  // Clears settings inherited from the caller's shell, which could otherwise select another Git or
  // reader and make the first pass test the wrong one.
  testing::ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  // The library pass has to come first: the variable set for the command-line pass is not cleared
  // again inside the loop.
  for (const bool command_line : {false, true}) {
    if (command_line) environment.set("QUORVANTA_READ_BACKEND", "cli");
    for (const auto& [commit, path, old_path] : cases) {
      SCOPED_TRACE(std::string(command_line ? "cli " : "libgit2 ") + commit);
      const auto parent = repo.git({"rev-parse", commit + "^"}).substr(0, 40);
      if (!command_line) {
        // The library answers for such names itself, with Git's bytes.
        const auto listed = library::collect(repo.path(), commit, parent, false);
        ASSERT_TRUE(listed) << listed.error().message();
        ASSERT_EQ(listed->files.size(), 1u);
        EXPECT_EQ(listed->files[0].path, path);
      }
      // The commit's own list comes with its metadata from Git; a comparison's
      // from the reader in effect.
      const Json repository{{"path", repo.path().string()}, {"generation", 1}};
      Json as_commit = repository;
      as_commit.update({{"commit", commit}, {"parent", nullptr}});
      Json as_compare = repository;
      as_compare.update({{"base", parent}, {"target", commit}});
      // The pairs hold copies of the arguments, so the patch options added to as_commit and
      // as_compare further down do not reach these calls.
      const std::pair<const char*, Json> listings[] = {
          {"query_commit_details", as_commit}, {"query_compare_diff_details", as_compare}};
      for (const auto& [command, arguments] : listings) {
        const auto details = app.call(command, arguments);
        ASSERT_TRUE(details) << command << ": " << details.error();
        const auto files = received(details)["commit"]["files"];
        ASSERT_EQ(files.size(), 1u) << command;
        EXPECT_EQ(files[0]["path"], readable(path)) << command;
        EXPECT_EQ(files[0]["pathBytes"], encoded(path)) << command;
        EXPECT_EQ(files[0]["oldPath"], readable(old_path)) << command;
        EXPECT_EQ(files[0]["oldPathBytes"], encoded(old_path)) << command;
      }

      // Both names are given for a rename. Limited to the new one, Git would not see the old side
      // and would show the file as added. The empty format leaves only the diff.
      std::vector<std::string> show = {"show", "--format=", "-M", "-C", commit, "--", path};
      if (old_path) show.push_back(*old_path);
      const auto expected = repo.git(show);
      const Json patch_options{{"filePath", bytes_argument(encoded(path))},
                               {"oldPath", bytes_argument(encoded(old_path))},
                               {"whitespace", "show"},
                               {"contextLines", 3}};
      as_commit.update(patch_options);
      as_compare.update(patch_options);
      const std::pair<const char*, Json> patches[] = {{"query_commit_file_patch", as_commit},
                                                      {"query_compare_file_patch", as_compare}};
      // Taken by value, because the arguments are changed below for the second request.
      for (auto [command, arguments] : patches) {
        const auto patch = app.call(command, arguments);
        ASSERT_TRUE(patch) << command << ": " << patch.error();
        EXPECT_EQ(patch_text(received(patch)["patch"]["lines"]), expected) << command;
        // byteCount covers the whole patch text, headers and line endings included.
        EXPECT_EQ((*patch)["patch"]["byteCount"], expected.size()) << command;

        // The readable name holds U+FFFD, three bytes in UTF-8, where the real name has the single
        // byte E9, so it matches nothing. oldPath is cleared so that only this name is in
        // question.
        arguments["filePath"] = readable(path);
        arguments["oldPath"] = nullptr;
        const auto by_readable_name = app.call(command, arguments);
        ASSERT_FALSE(by_readable_name) << command;
        EXPECT_EQ(by_readable_name.error(), "no file named " + readable(path).get<std::string>() +
                                                " in this commit or its parent");
      }
    }
  }
}

TEST_F(CommitDetailsCommands, RefuseBadArgumentsBeforeAnyWork) {
  const auto unknown_mode =
      app.call("query_commit_file_patch", patch_arguments({{"whitespace", "all"}}));
  EXPECT_EQ(unknown_mode.error(),
            "invalid args `whitespace` for command `query_commit_file_patch`: unknown variant "
            "`all`, expected one of `show`, `ignoreChanges`, `ignoreAll`");
  // The key is erased, not set to null, because this checks the message for a missing key.
  Json without_mode = patch_arguments(Json::object());
  without_mode.erase("whitespace");
  EXPECT_EQ(app.call("query_commit_file_patch", without_mode).error(),
            "invalid args `whitespace` for command `query_commit_file_patch`: command "
            "query_commit_file_patch missing required key whitespace");

  const auto target = repo.root() / "written";
  // Git would take this revision as an option naming a file to write, so the test also checks
  // below that no such file appeared.
  const auto option = app.call("query_commit_file_patch",
                               patch_arguments({{"commit", "--output=" + target.string()}}));
  EXPECT_EQ(option.error(),
            "revision names must not begin with \"-\" or contain control characters");
  EXPECT_FALSE(std::filesystem::exists(target));

  // Both the repository path and the range are bad. Getting the range error shows that the range
  // is checked before the path is looked at.
  const auto range = app.call("query_line_blame", {{"path", (repo.root() / "none").string()},
                                                   {"revision", "HEAD"},
                                                   {"filePath", "q.sql"},
                                                   {"startLine", 0},
                                                   {"endLine", 1},
                                                   {"generation", 1}});
  EXPECT_EQ(range.error(), "invalid blame line range");
  const auto missing =
      app.call("query_commit_details",
               {{"path", (repo.root() / "none").string()}, {"commit", "HEAD"}, {"generation", 1}});
  // Only the start is compared, since the rest depends on the temporary directory.
  EXPECT_TRUE(missing.error().starts_with("repository path does not exist: ")) << missing.error();
}

TEST_F(CommitDetailsCommands, OpenRevealAndPreviewWorktreeFiles) {
  const auto log = repo.root() / "opened.log";
  // Stands in for the desktop's opener: it appends its first argument to a log, one per line, and
  // opens nothing.
  testing::write_script(repo.root() / "bin/xdg-open",
                        "printf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
  testing::ScopedEnvironment environment;
  // The script's directory goes first so that its xdg-open is the one found; the rest of PATH
  // stays so that other programs still are.
  environment.set("PATH", (repo.root() / "bin").string() + ":" + std::getenv("PATH"));
  const Json file{{"path", repo.path().string()}, {"filePath", "q.sql"}};

  EXPECT_EQ(app.call("open_worktree_file", file).value(), nullptr);
  EXPECT_EQ(app.call("reveal_worktree_file", file).value(), nullptr);
  EXPECT_EQ(app.call("open_local_file", {{"path", (repo.path() / "q.sql").string()}}).value(),
            nullptr);
  EXPECT_EQ(app.call("reveal_local_file", {{"path", (repo.path() / "q.sql").string()}}).value(),
            nullptr);
  // The log holds resolved paths, so the expected ones are resolved too, in case the temporary
  // directory is reached through a symbolic link.
  const auto worktree = std::filesystem::canonical(repo.path()).string();
  // Opening passes the file itself, revealing passes the directory that holds it. Comparing the
  // whole log also proves the order and that each command ran the opener exactly once.
  EXPECT_EQ(testing::read_file(log),
            worktree + "/q.sql\n" + worktree + "\n" + worktree + "/q.sql\n" + worktree + "\n");

  // These eight bytes are the PNG signature with no image data after it. They come back as the
  // numbers 137 to 10, so the preview returns the file's bytes without needing a complete image.
  testing::write_file(repo.path() / "dot.png", std::string("\x89PNG\r\n\x1a\n", 8));
  const auto preview = app.call("load_worktree_image_preview",
                                {{"path", repo.path().string()}, {"filePath", "dot.png"}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->dump(), R"({"mime_type":"image/png","bytes":[137,80,78,71,13,10,26,10]})");

  // One ".." from the top of the worktree already leads outside it, and the error says so instead
  // of reporting a missing file.
  const auto outside =
      app.call("open_worktree_file", {{"path", repo.path().string()}, {"filePath", "../x"}});
  EXPECT_EQ(outside.error(), "selected file path is outside the repository worktree");

  // A bare clone has no worktree, so there is no directory in which dot.png could be looked up,
  // and the command reports that reason.
  repo.git({"clone", "-q", "--bare", repo.path().string(), (repo.root() / "bare.git").string()});
  const auto bare =
      app.call("load_worktree_image_preview",
               {{"path", (repo.root() / "bare.git").string()}, {"filePath", "dot.png"}});
  EXPECT_EQ(bare.error(), "files cannot be opened from a bare repository");
}

}  // namespace
}  // namespace quorvanta::commit_details
