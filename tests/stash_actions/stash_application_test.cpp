#include <gtest/gtest.h>

#include <filesystem>

#include "repository/inspection.hpp"
#include "stash_actions/rename_keeper.hpp"
#include "stash_actions/stash_repository.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/git_output.hpp"
#include "support/intruding_git.hpp"

namespace quorvanta::testing {
namespace {

using Lines = std::vector<std::string>;

class StashApplication : public ::testing::Test {
 protected:
  void SetUp() override { repo.commit("base", {{"a.txt", "1\n2\n3\n4\n5\n"}, {"b.txt", "1\n"}}); }

  // A stash whose staged change to a.txt no longer applies to the index once
  // HEAD changed a nearby line, while a three-way merge still succeeds.
  std::string stash_that_needs_the_fallback() {
    write_file(repo.path() / "a.txt", "x\n2\n3\n4\n5\n");
    repo.git({"add", "a.txt"});
    repo.git({"stash", "push", "-q", "-m", "staged"});
    repo.commit("nearby", {{"a.txt", "1\n2\ny\n4\n5\n"}});
    return repo.id("stash@{0}");
  }

  Json act(std::string_view command, int index) {
    return repo.answer(command, repo.stash_arguments(index));
  }

  StashRepository repo;
};

TEST_F(StashApplication, ACleanTreeFallsBackToApplyingWithoutTheIndex) {
  stash_that_needs_the_fallback();
  const auto stashes = act("apply_stash", 0);
  EXPECT_EQ(stashes.size(), 1u);
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "x\n2\ny\n4\n5\n");
  EXPECT_EQ(repo.logged(), (Lines{"git stash apply --index 'stash@{0}'", "git reset --hard HEAD",
                                  "git clean -fd", "git stash apply 'stash@{0}'"}));
  EXPECT_EQ(repo.logged_outcomes(), (std::vector<bool>{false, true, true, true}));
}

TEST_F(StashApplication, ADirtyTreeGetsGitsErrorAndNoCleanup) {
  stash_that_needs_the_fallback();
  write_file(repo.path() / "b.txt", "dirty\n");
  const auto before = repo.state();
  const auto error = repo.error("apply_stash", repo.stash_arguments(0));
  EXPECT_TRUE(error.starts_with("Git failed: ")) << error;
  EXPECT_TRUE(error.ends_with("conflicts in index. Try without --index.")) << error;
  EXPECT_EQ(repo.logged(), (Lines{"git stash apply --index 'stash@{0}'"}));
  EXPECT_EQ(repo.state(), before);
}

// Git's reason leads what the user reads, not the status listing Git
// prints after it.
TEST_F(StashApplication, ARefusedOrConflictingApplyLeadsWithGitsReason) {
  struct Case {
    const char* name;
    const char* command;
    const char* local_change;  // written to a.txt before applying: a change in the way
    const char* committed;     // committed to a.txt before applying: a change that conflicts
    const char* leads_with;
  };
  const std::vector<Case> cases = {
      {"refused", "apply_stash", "local\n", nullptr,
       "Git failed: error: Your local changes to the following files would be overwritten by merge:"},
      {"conflicting", "pop_stash", nullptr, "1\n2\ncommitted\n4\n5\n",
       "Git failed: Index was not unstashed.\nAuto-merging a.txt\nCONFLICT (content): Merge conflict in a.txt"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    repo.git({"reset", "-q", "--hard"});
    repo.stash("a.txt", "1\n2\nstashed\n4\n5\n", each.name);
    if (each.committed) repo.commit(each.name, {{"a.txt", each.committed}});
    if (each.local_change) write_file(repo.path() / "a.txt", each.local_change);
    const auto error = repo.error(each.command, repo.stash_arguments(0));
    EXPECT_TRUE(error.starts_with(each.leads_with)) << error;
  }
}

TEST_F(StashApplication, OnlyAFallbackPopRunsItsOwnDrop) {
  stash_that_needs_the_fallback();
  EXPECT_EQ(act("pop_stash", 0), Json::array());
  EXPECT_EQ(repo.logged().back(), "git stash drop 'stash@{0}'");
  EXPECT_EQ(repo.logged().size(), 5u);

  repo.git({"reset", "-q", "--hard"});
  repo.stash("b.txt", "2\n", "plain");
  EXPECT_EQ(act("pop_stash", 0), Json::array());
  EXPECT_EQ(repo.logged().back(), "git stash pop --index 'stash@{0}'");
  EXPECT_EQ(repo.logged().size(), 6u);
  EXPECT_EQ(read_file(repo.path() / "b.txt"), "2\n");
}

TEST_F(StashApplication, ApplyPopAndDeleteUndoAndRedo) {
  repo.stash("b.txt", "2\n", "one");
  repo.stash("new.txt", "new\n", "two");
  // Undoing a pop or a drop stores the stash again on top, so the top one is
  // taken for an exact round trip.
  for (const auto* command : {"apply_stash", "pop_stash", "delete_stash"}) {
    const auto before = repo.state();
    act(command, 0);
    const auto after = repo.state();
    ASSERT_NE(after, before) << command;
    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << command << ": " << undone.error();
    EXPECT_EQ(repo.state(), before) << command;
    ASSERT_TRUE(repo.redo()) << command;
    EXPECT_EQ(repo.state(), after) << command;
    ASSERT_TRUE(repo.undo()) << command;
    EXPECT_EQ(repo.state(), before) << command;
  }
}

TEST_F(StashApplication, RenameStoresTheCommitAgainAndDropsItsOldEntry) {
  const auto third = repo.stash("b.txt", "3\n", "third");
  const auto second = repo.stash("b.txt", "2\n", "second");
  const auto first = repo.stash("b.txt", "1b\n", "first");
  auto arguments = repo.stash_arguments(2);
  arguments["message"] = "  renamed ";
  const auto stashes = repo.answer("rename_stash", arguments);
  ASSERT_EQ(stashes.size(), 3u);
  EXPECT_EQ(stashes[0]["commit"], third);
  EXPECT_EQ(stashes[0]["message"], "renamed");
  EXPECT_EQ(stashes[1]["commit"], first);
  EXPECT_EQ(stashes[2]["commit"], second);
  EXPECT_EQ(repo.logged(),
            (Lines{"git stash store -m renamed " + third, "git stash drop 'stash@{3}'"}));
}

// Storing the newest entry's own commit adds nothing, so a store-then-drop
// would drop the only entry of that commit: the newest is renamed in place.
TEST_F(StashApplication, RenamingTheNewestStashKeepsIt) {
  const auto older = repo.stash("b.txt", "2\n", "older");
  const auto newest = repo.stash("b.txt", "1b\n", "newest");
  auto arguments = repo.stash_arguments(0);
  arguments["message"] = "renamed";
  const auto stashes = repo.answer("rename_stash", arguments);
  ASSERT_EQ(stashes.size(), 2u);
  EXPECT_EQ(stashes[0]["commit"], newest);
  EXPECT_EQ(stashes[0]["message"], "renamed");
  EXPECT_EQ(stashes[1]["commit"], older);
  EXPECT_EQ(repo.git({"for-each-ref", "refs/quorvanta/"}), "");
}

// The keeping reference and its record as a rename of the newest entry
// leaves them before it drops the entry.
void begin_rename_keeping(const StashRepository& repo, const std::string& commit,
                     const std::string& message) {
  const auto summary = repository::open_repository(repo.path());
  ASSERT_TRUE(summary) << summary.error().message();
  ASSERT_TRUE(stash_actions::keep_for_rename(*summary, commit, message));
}

std::string rename_keeper_target(const StashRepository& repo) {
  return repo.git({"for-each-ref", "--format=%(objectname)", "refs/quorvanta/"});
}

// A rename stopped between dropping the newest entry and storing it again
// leaves its commit only under the keeping reference: the next stash read
// stores it again once, under the message the rename was to give it, and
// deletes the reference and its record.
TEST(StashRenameStopped, TheNextReadPutsTheEntryBack) {
  const struct {
    const char* name;
    bool dropped;
    const char* message;
  } rows[] = {
      {"stopped after the drop", true, "renamed"},
      {"stopped before the drop", false, "On main: newest"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StashRepository repo;
    repo.commit("base", {{"b.txt", "1\n"}});
    const auto older = repo.stash("b.txt", "2\n", "older");
    const auto newest = repo.stash("b.txt", "3\n", "newest");
    begin_rename_keeping(repo, newest, "renamed");
    if (row.dropped) repo.git({"stash", "drop", "-q"});

    const auto stashes = repo.answer("list_stashes", Json::object());
    ASSERT_EQ(stashes.size(), 2u);
    EXPECT_EQ(stashes[0]["commit"], newest);
    EXPECT_EQ(stashes[0]["message"], row.message);
    EXPECT_EQ(stashes[1]["commit"], older);
    EXPECT_EQ(rename_keeper_target(repo), "");
    EXPECT_FALSE(std::filesystem::exists(
        stash_actions::rename_record_path(repo.path() / ".git")));
  }
}

// Only a rename begun in this repository is restored: a keeping reference
// without a record of its commit (as a fetch or a clone brings it) is neither
// stored nor deleted, and the decline is logged with its reason.
TEST(StashRenameStopped, AKeeperThisProgramDidNotRecordIsLeftAlone) {
  const struct {
    const char* name;
    bool record_another_commit;
    const char* reason;
  } rows[] = {
      {"no record", false, "reason=no record of a rename begun here"},
      {"a record of another commit", true, "reason=the record names another commit"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDirectory configuration;
    const DiagnosticsCapture diagnostics(configuration.path());
    StashRepository repo;
    repo.commit("base", {{"b.txt", "1\n"}});
    const auto older = repo.stash("b.txt", "2\n", "older");
    const auto foreign = repo.stash("b.txt", "3\n", "foreign");
    repo.git({"stash", "drop", "-q"});
    if (row.record_another_commit) {
      begin_rename_keeping(repo, older, "renamed");
      repo.git({"update-ref", "-d", "refs/quorvanta/stash-rename"});
    }
    repo.git({"update-ref", "--create-reflog", "-m", "WIP keep this", "refs/quorvanta/stash-rename",
              foreign});

    const auto stashes = repo.answer("list_stashes", Json::object());
    ASSERT_EQ(stashes.size(), 1u);
    EXPECT_EQ(stashes[0]["commit"], older);
    EXPECT_EQ(rename_keeper_target(repo), foreign + "\n");
    const auto declined = diagnostics.lines("stash_rename_declined");
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_NE(declined[0].find(row.reason), std::string::npos) << declined[0];
  }
}

// The attack as it happens: a remote holds the keeping reference and a fetch
// of every reference brings it.
TEST(StashRenameStopped, AFetchedKeeperDoesNotBecomeAStash) {
  StashRepository repo;
  repo.commit("base", {{"b.txt", "1\n"}});
  const auto remote = repo.root().path() / "remote";
  repo.git({"clone", "-q", repo.path().string(), remote.string()});
  repo.git({"-C", remote.string(), "commit", "-q", "--allow-empty", "-m", "remote work"});
  write_file(remote / "b.txt", "run me\n");
  const auto planted = trimmed(repo.git({"-C", remote.string(), "stash", "create", "WIP keep this"}));
  ASSERT_FALSE(planted.empty());
  repo.git({"-C", remote.string(), "update-ref", "--create-reflog", "-m", "WIP keep this",
            "refs/quorvanta/stash-rename", planted});

  repo.git({"fetch", "-q", "--update-head-ok", remote.string(), "+refs/*:refs/*"});
  ASSERT_EQ(rename_keeper_target(repo), planted + "\n");

  EXPECT_EQ(repo.answer("list_stashes", Json::object()), Json::array());
  EXPECT_EQ(repo.git({"stash", "list"}), "");
  EXPECT_EQ(rename_keeper_target(repo), planted + "\n");
}

// Another rename (another window) points the keeping reference at its own
// commit while this one stores its entry again: this one's deletion of the
// reference, in the rename and in the restore of a stopped rename alike, must
// leave the other's in place.
TEST(StashRenameKeeper, IsDeletedOnlyWhileItNamesTheCommitItKept) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "the restore of a stopped rename" : "the rename");
    StashRepository repo;
    repo.commit("base", {{"b.txt", "1\n"}});
    const auto older = repo.stash("b.txt", "2\n", "older");
    const auto newest = repo.stash("b.txt", "3\n", "newest");
    if (stopped) {
      begin_rename_keeping(repo, newest, "renamed");
      repo.git({"stash", "drop", "-q"});
    }
    const IntrudingGit git(repo.root().path() / "bin", "stash store",
                           "git -C '" + repo.path().string() +
                               "' update-ref refs/quorvanta/stash-rename " + older);
    if (stopped) {
      repo.answer("list_stashes", Json::object());
    } else {
      auto arguments = repo.stash_arguments(0);
      arguments["message"] = "renamed";
      repo.answer("rename_stash", arguments);
    }
    ASSERT_TRUE(git.intruded());
    EXPECT_EQ(rename_keeper_target(repo), older + "\n");
    EXPECT_EQ(repo.git({"stash", "list", "--format=%H %gs"}),
              newest + " renamed\n" + older + " On main: older\n");
  }
}

TEST_F(StashApplication, ChangedListsAndBadArgumentsChangeNothing) {
  for (int index = 0; index < 5; ++index) {
    repo.stash("b.txt", "v" + std::to_string(index) + "\n", "s" + std::to_string(index));
  }
  const auto oldest = repo.id("stash@{4}");
  const auto newest = repo.id("stash@{0}");
  const auto changed = "stash list changed; review the action again";
  const struct {
    std::string_view command;
    Json arguments;
    std::string error;
  } cases[] = {
      {"pop_stash", {{"reference", "stash@{0}"}, {"expectedCommit", oldest}}, changed},
      {"apply_stash", {{"reference", "stash@{1}"}, {"expectedCommit", newest}}, changed},
      {"delete_stash", {{"reference", "stash@{0}"}, {"expectedCommit", oldest}}, changed},
      {"delete_stash", {{"reference", "stash@{9}"}, {"expectedCommit", oldest}}, changed},
      {"rename_stash",
       {{"reference", "stash@{4}"}, {"expectedCommit", oldest}, {"message", "  "}},
       "stash message cannot be empty"},
      {"apply_stash",
       {{"reference", "4"}, {"expectedCommit", oldest}},
       "invalid stash reference"},
      // Git reads "+2" as a date and resolves it to the oldest entry; the
      // drop by number would hit another stash, so nothing is dropped.
      {"rename_stash",
       {{"reference", "stash@{+2}"}, {"expectedCommit", oldest}, {"message", "new"}},
       changed},
      // Not listed under this reference, though Git resolves it.
      {"pop_stash", {{"reference", "stash@{+2}"}, {"expectedCommit", oldest}}, changed},
  };
  for (const auto& [command, arguments, error] : cases) {
    const auto before = repo.state();
    EXPECT_EQ(repo.error(command, arguments), error) << command << " " << arguments.dump();
    EXPECT_EQ(repo.state(), before) << command << " " << arguments.dump();
  }
}

}  // namespace
}  // namespace quorvanta::testing
