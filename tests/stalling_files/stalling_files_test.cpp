/*
 * Puts a FIFO where Git would open a file and checks that stalling_file names it, since opening a
 * FIFO that nobody writes to blocks. Tables pair each place with the reach that must find it:
 * EveryRun covers the files every Git run reads, AfterStall those and more. Each row has its own
 * repository, and its callback may run Git to set up configuration, so the FIFO is made only after
 * the callback has returned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stalling_files/stalling_files.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::stalling_files {
namespace {

namespace fs = std::filesystem;
using testing::Fifo;
using testing::GitFixture;

struct Placement {
  std::string what;
  // Prepares the repository and answers where the FIFO goes.
  std::function<fs::path(GitFixture&)> place;
  bool every_run;  // a file every Git run reads, not only some reads
};

// The folder "~" stands for in these tests: a configured "~/ignored" is expected as "ignored" in
// here.
fs::path home(const GitFixture& repo) { return repo.root() / "home"; }

TEST(StallingFiles, NameTheFifoWhereverAReadWouldOpenIt) {
  // Rows marked false must be found at AfterStall and stay unreported at EveryRun; rows marked
  // true must be found at both.
  const std::vector<Placement> placements{
      {"info/exclude", [](GitFixture& repo) { return repo.path() / ".git/info/exclude"; }, false},
      {"the top .gitignore", [](GitFixture& repo) { return repo.path() / ".gitignore"; }, false},
      {"the top .gitattributes", [](GitFixture& repo) { return repo.path() / ".gitattributes"; }, false},
      {"info/attributes", [](GitFixture& repo) { return repo.path() / ".git/info/attributes"; }, false},
      {"the index", [](GitFixture& repo) { return repo.path() / ".git/index"; }, false},
      {"core.excludesFile",
       [](GitFixture& repo) {
         // Stored with the tilde, so the file is found only if "~" is expanded. The attributes row
         // below gives an absolute path instead.
         repo.git({"config", "core.excludesFile", "~/ignored"});
         return home(repo) / "ignored";
       },
       false},
      {"core.attributesFile",
       [](GitFixture& repo) {
         repo.git({"config", "core.attributesFile", (home(repo) / "attributes").string()});
         return home(repo) / "attributes";
       },
       false},
      {"the user's default ignore file",
       [](GitFixture& repo) { return home(repo) / ".config/git/ignore"; }, false},
      {"objects/info/alternates",
       [](GitFixture& repo) { return repo.path() / ".git/objects/info/alternates"; }, true},
      {"an alternate's own alternates",
       [](GitFixture& repo) {
         // The FIFO sits one step down the chain: the repository's alternates file names this
         // object folder, whose own alternates file is the FIFO. The "# shared" line must be
         // skipped as a comment.
         const auto other = repo.root() / "other.git/objects";
         fs::create_directories(other / "info");
         testing::write_file(repo.path() / ".git/objects/info/alternates",
                             "# shared\n" + other.string() + "\n");
         return other / "info/alternates";
       },
       true},
      {"a relative include.path",
       [](GitFixture& repo) {
         // A relative path counts from the folder of the file that includes it, so "extra.inc" in
         // .git/config means .git/extra.inc.
         repo.git({"config", "include.path", "extra.inc"});
         return repo.path() / ".git/extra.inc";
       },
       true},
      {"an includeIf path under the home folder",
       [](GitFixture& repo) {
         // The condition names a folder this repository is not in, yet the file must be reported:
         // the path counts whether or not the condition holds.
         repo.git({"config", "includeIf.gitdir:/nowhere/.path", "~/work.inc"});
         return home(repo) / "work.inc";
       },
       true},
      {"an include of an include",
       [](GitFixture& repo) {
         // Two steps: .git/config includes first.inc, which includes second.inc from its own
         // folder. Only the second is a FIFO, so includes must be followed through included files.
         testing::write_file(repo.path() / ".git/first.inc", "[include]\n\tpath = second.inc\n");
         repo.git({"config", "include.path", "first.inc"});
         return repo.path() / ".git/second.inc";
       },
       true},
      {"the user's configuration", [](GitFixture& repo) { return home(repo) / ".gitconfig"; }, true},
      {"the repository's configuration", [](GitFixture& repo) { return repo.path() / ".git/config"; }, true},
      {"HEAD", [](GitFixture& repo) { return repo.path() / ".git/HEAD"; }, true},
      {"packed-refs", [](GitFixture& repo) { return repo.path() / ".git/packed-refs"; }, true},
  };
  for (const auto& placement : placements) {
    GitFixture repo;
    repo.commit("first", {{"src/a.txt", "a\n"}});
    // This must come before the FIFO is made: once it is in place, a "git config" run by the
    // callback could wait on it forever.
    const auto path = placement.place(repo);
    const Fifo fifo(path);
    const auto expected = path.string() + " is a FIFO, not a regular file";
    // Asking from the subfolder must give the same answer, so the search has to start from the
    // repository's top and not from the folder asked about.
    for (const auto& asked : {repo.path(), repo.path() / "src"}) {
      // "none" stands for an empty result, so that a mismatch prints readable text on both sides.
      EXPECT_EQ(stalling_file(asked, Reach::AfterStall).value_or("none"), expected) << placement.what;
      EXPECT_EQ(stalling_file(asked, Reach::EveryRun).value_or("none"),
                placement.every_run ? expected : "none")
          << placement.what;
    }
  }
}

// What only some reads open is looked for only once a read stopped without
// saying what it waited on: a nested attribute file, a loose reference.
TEST(StallingFiles, LookForEachFileWithinTheReachOfTheReadsThatOpenIt) {
  const struct {
    const char* what;
    std::function<fs::path(GitFixture&)> place;
    // The smallest reach at which the file must be found.
    Reach reach;
  } placements[] = {
      {".mailmap", [](GitFixture& repo) { return repo.path() / ".mailmap"; }, Reach::AfterStall},
      {"mailmap.file",
       [](GitFixture& repo) {
         repo.git({"config", "mailmap.file", "~/people"});
         return home(repo) / "people";
       },
       Reach::AfterStall},
      {"refs/stash", [](GitFixture& repo) { return repo.path() / ".git/refs/stash"; }, Reach::AfterStall},
      {"refs/notes/commits", [](GitFixture& repo) { return repo.path() / ".git/refs/notes/commits"; },
       Reach::AfterStall},
      {"the stash's log", [](GitFixture& repo) { return repo.path() / ".git/logs/refs/stash"; }, Reach::AfterStall},
      {"a nested .gitattributes", [](GitFixture& repo) { return repo.path() / "src/.gitattributes"; },
       Reach::AfterStall},
      {"a nested .gitignore", [](GitFixture& repo) { return repo.path() / "src/deep/.gitignore"; },
       Reach::AfterStall},
  };
  for (const auto& placement : placements) {
    GitFixture repo;
    repo.commit("first", {{"src/a.txt", "a\n"}});
    const Fifo fifo(placement.place(repo));
    const auto expected = fifo.path().string() + " is a FIFO, not a regular file";
    for (const auto reach : {Reach::EveryRun, Reach::AfterStall}) {
      // Relies on EveryRun being ordered below AfterStall. A row at AfterStall expects "none" in
      // the first round and the FIFO in the second.
      EXPECT_EQ(stalling_file(repo.path(), reach).value_or("none"), reach >= placement.reach ? expected : "none")
          << placement.what << " at reach " << static_cast<int>(reach);
    }
  }
}

TEST(StallingFiles, NameAGitLinkThatIsAFifoAndNothingInAnOrdinaryRepository) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  testing::write_file(repo.path() / ".gitignore", "*.log\n");
  // Configured files that do not exist cannot make Git wait, so neither this one nor the missing
  // include may be reported.
  repo.git({"config", "core.excludesFile", "~/missing"});
  repo.git({"config", "include.path", "missing.inc"});
  EXPECT_EQ(stalling_file(repo.path(), Reach::AfterStall), std::nullopt);
  // A folder that does not exist gives an empty result too, not an error text.
  EXPECT_EQ(stalling_file(repo.path() / "nowhere", Reach::AfterStall), std::nullopt);

  // A .git that is not a folder is read as a link to the repository. Git needs it to find the
  // repository at all, so it belongs to the files of every run.
  const Fifo link(repo.path() / "inner/.git");
  EXPECT_EQ(stalling_file(repo.path() / "inner", Reach::EveryRun).value_or("none"),
            (repo.path() / "inner/.git").string() + " is a FIFO, not a regular file");
}

// A folder of loose objects looked at once and found clean is looked at
// again once an entry is made in it.
TEST(StallingFiles, AFifoMadeInAFolderFoundCleanBeforeIsFound) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  // Cuts the output to the 40 digits of the id, without its line feed.
  const std::string blob = repo.git({"rev-parse", "HEAD:a.txt"}).substr(0, 40);
  // Git keeps a loose object in a folder named by the first two digits of its id, in a file named
  // by the other 38. The commit has therefore made this folder, and the FIFO below gets a name of
  // 38 digits.
  const auto folder = repo.path() / ".git/objects" / blob.substr(0, 2);
  // Past the time a folder's listing takes to count as settled.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // This first call is part of the setup: it looks at the folder while it is clean, so a result
  // kept from it would hide the FIFO from the second call.
  ASSERT_EQ(stalling_file(repo.path(), Reach::AfterStall), std::nullopt);
  const Fifo fifo(folder / "0123456789abcdef0123456789abcdef012345");
  EXPECT_EQ(stalling_file(repo.path(), Reach::AfterStall).value_or("none"),
            fifo.path().string() + " is a FIFO, not a regular file");
}

TEST(StallingFiles, RefusedRunTextNamesTheReason) {
  // The reason, in the form stalling_file returns it, is put unchanged after a fixed opening. The
  // path is only text here and need not exist.
  EXPECT_EQ(refused_run_text("/r/.git/config is a FIFO, not a regular file"),
            "Git was not started, as it would wait on this file without end: /r/.git/config is a "
            "FIFO, not a regular file");
}

}  // namespace
}  // namespace quorvanta::stalling_files
