#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process_environment/discovery_cache.hpp"
#include "repository/inspection.hpp"
#include "support/git_output.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "tool_compatibility/version_gate.hpp"
#include "working_tree/status.hpp"
#include "working_tree/status_readers.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::write_file;

// Commits a repository nested at `path` as a gitlink, then moves its HEAD on,
// so the outer repository sees a submodule whose recorded commit changed.
void add_changed_gitlink(testing::WorkingTreeRepository& repo, const std::string& path) {
  const auto nested = (repo.path() / path).string();
  repo.git({"init", "-q", "-b", "main", nested});
  repo.git({"-C", nested, "commit", "-q", "--allow-empty", "-m", "one"});
  repo.git({"add", path});
  repo.git({"commit", "-q", "-m", "gitlink"});
  repo.git({"-C", nested, "commit", "-q", "--allow-empty", "-m", "two"});
}

class WorkingTreeStatus : public ::testing::Test {
 protected:
  // Git as the code under test runs it is `program` for the rest of the test.
  void use_git(const fs::path& program) {
    environment_.set("QUORVANTA_GIT", program.string());
    discovery_cache::advance();
  }
  // Forgets a stand-in Git and the porcelain v1 switch it may have set, so
  // later tests in this process run the real Git again.
  void TearDown() override {
    tool_compatibility::invalidate_git_check();
    discovery_cache::advance();
  }

  Json status(std::uint64_t generation = 7) {
    auto answer = repo.call("query_working_tree_status", {{"generation", generation}});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }
  // The entry for `path`, with only the keys the test looks at.
  static Json find(const Json& payload, const std::string& path) {
    for (const auto& entry : payload["entries"]) {
      if (entry["path"] == path) return entry;
    }
    return nullptr;
  }
  static Json counts(const Json& entry) {
    return Json::array({entry["stagedAdditions"], entry["stagedDeletions"],
                        entry["unstagedAdditions"], entry["unstagedDeletions"]});
  }

  testing::WorkingTreeRepository repo;
  testing::ScopedEnvironment environment_;
};

TEST_F(WorkingTreeStatus, TrackedChangesWithCounts) {
  repo.commit("base", {{"staged.txt", "a\nb\n"},
                       {"both.txt", "1\n"},
                       {"old name.txt", "x\ny\nz\n"},
                       {"image.bin", "\0\1"s}});
  add_changed_gitlink(repo, "sub");

  write_file(repo.path() / "staged.txt", "a\nb\nc\n");
  write_file(repo.path() / "both.txt", "2\n");
  repo.git({"add", "staged.txt", "both.txt"});
  write_file(repo.path() / "both.txt", "3\n4\n");
  repo.git({"mv", "old name.txt", "new name.txt"});
  write_file(repo.path() / "image.bin", "\0\2\3"s);

  const auto payload = status(42);
  EXPECT_EQ(payload["contractVersion"], 1);
  EXPECT_EQ(payload["generation"], 42);
  EXPECT_EQ(payload["repository"]["path"], repo.path().string());
  EXPECT_EQ(payload["entries"].size(), 5u);

  const auto staged = find(payload, "staged.txt");
  EXPECT_EQ(staged["indexStatus"], "M");
  EXPECT_EQ(staged["worktreeStatus"], nullptr);
  EXPECT_TRUE(staged["staged"]);
  EXPECT_FALSE(staged["unstaged"]);
  EXPECT_EQ(counts(staged), Json::parse("[1, 0, null, null]"));

  const auto both = find(payload, "both.txt");
  EXPECT_EQ(both["indexStatus"], "M");
  EXPECT_EQ(both["worktreeStatus"], "M");
  EXPECT_EQ(counts(both), Json::parse("[1, 1, 2, 1]"));

  const auto renamed = find(payload, "new name.txt");
  EXPECT_EQ(renamed["oldPath"], "old name.txt");
  EXPECT_EQ(renamed["indexStatus"], "R");
  // A pure rename: nothing added or removed, as Git counts it.
  EXPECT_EQ(counts(renamed), Json::parse("[0, 0, null, null]"));

  const auto binary = find(payload, "image.bin");
  EXPECT_TRUE(binary["unstaged"]);
  EXPECT_EQ(counts(binary), Json::parse("[null, null, null, null]"));

  const auto submodule = find(payload, "sub");
  EXPECT_TRUE(submodule["submodule"]);
  EXPECT_TRUE(submodule["unstaged"]);
  EXPECT_EQ(submodule["worktreeStatus"], "M");
  EXPECT_EQ(counts(submodule), Json::parse("[null, null, 1, 1]"));
}

TEST_F(WorkingTreeStatus, CleanWorktreeRunsNoNumstat) {
  repo.commit("base", {{"a.txt", "1\n"}});
  const auto tools = repo.root().path() / "tools";
  const auto calls = repo.root().path() / "calls";
  testing::write_script(tools / "git", "echo \"$*\" >> '" + calls.string() +
                                           "'\nexec /usr/bin/git \"$@\"\n");
  use_git(tools / "git");
  EXPECT_EQ(status(3)["entries"], Json::array());
  const auto log = testing::read_file(calls);
  EXPECT_NE(log.find("status --porcelain=v2"), std::string::npos) << log;
  EXPECT_EQ(log.find("numstat"), std::string::npos) << log;
}

TEST_F(WorkingTreeStatus, ConflictHasBothLettersAndNoCounts) {
  repo.make_conflict();
  const auto payload = status();
  ASSERT_EQ(payload["entries"].size(), 1u);
  const auto conflict = payload["entries"][0];
  EXPECT_EQ(conflict["path"], "c.txt");
  EXPECT_EQ(conflict["indexStatus"], "U");
  EXPECT_EQ(conflict["worktreeStatus"], "U");
  EXPECT_TRUE(conflict["conflicted"]);
  EXPECT_FALSE(conflict["staged"]);
  EXPECT_FALSE(conflict["unstaged"]);
  EXPECT_EQ(counts(conflict), Json::parse("[null, null, null, null]"));
}

// The summary in the answer tells a conflict left without an operation (here
// by a stash that did not apply cleanly) from a clean repository and a merge.
TEST_F(WorkingTreeStatus, RepositoryStateOfTheSummary) {
  repo.commit("base", {{"a.txt", "base\n"}});
  write_file(repo.path() / "a.txt", "stashed\n");
  repo.git({"stash", "-q"});
  EXPECT_EQ(status()["repository"]["repositoryState"], "clean");
  repo.commit("main", {{"a.txt", "main\n"}});
  EXPECT_ANY_THROW(repo.git({"stash", "apply"}));
  EXPECT_EQ(status()["repository"]["repositoryState"], "conflict");

  testing::WorkingTreeRepository merging;
  merging.make_conflict();
  const auto answer = merging.call("query_working_tree_status", {{"generation", 1}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["repository"]["repositoryState"], "merge");
}

// Opening and polling never run a program the repository names for itself.
TEST_F(WorkingTreeStatus, TheRepositorysFileSystemMonitorNeverRunsOnItsOwn) {
  repo.commit("base", {{"kept.txt", "k\n"}});
  const auto record = repo.root() / "monitor-ran";
  const auto monitor = repo.root() / "monitor.sh";
  write_file(monitor, "#!/bin/sh\ntr '\\0' ' ' < /proc/$PPID/cmdline >> '" + record.string() + "'; echo >> '" + record.string() + "'\n");
  fs::permissions(monitor, fs::perms(0755));
  repo.git({"config", "core.fsmonitor", monitor.string()});
  repo.git({"status", "--porcelain"});
  ASSERT_TRUE(fs::exists(record)) << "the fixture's monitor does not run at all";
  fs::remove(record);

  write_file(repo.path() / "kept.txt", "changed\n");
  EXPECT_EQ(find(status(), "kept.txt")["unstagedAdditions"], 1);
  EXPECT_FALSE(fs::exists(record)) << "the status poll ran it: " << testing::read_file(record);
  auto opened = repository::open_repository(repo.path());
  EXPECT_TRUE(opened) << opened.error().message();
  EXPECT_FALSE(fs::exists(record)) << "opening ran it: " << testing::read_file(record);
}

TEST_F(WorkingTreeStatus, UntrackedLineCounts) {
  repo.commit("base", {{"kept.txt", "k\n"}});
  const std::string limit(1024 * 1024, 'x');
  write_file(repo.path() / "empty", "");
  write_file(repo.path() / "newline", "\n");
  write_file(repo.path() / "two", "a\nb");
  write_file(repo.path() / "crlf", "a\r\nb\r\n");
  write_file(repo.path() / "nul", "a\0b\n"s);
  write_file(repo.path() / "at limit", limit);
  write_file(repo.path() / "over limit", limit + "x");
  fs::create_symlink("two", repo.path() / "link");
  fs::create_symlink("missing", repo.path() / "broken");
  repo.git({"init", "-q", (repo.path() / "nested").string()});

  const auto payload = status();
  const std::vector<std::pair<std::string, Json>> expected{
      {"empty", 0},      {"newline", 1},        {"two", 2},
      {"crlf", 2},       {"nul", nullptr},      {"at limit", 1},
      {"over limit", 1}, {"link", 2},           {"broken", nullptr},
      {"nested/", nullptr}};
  for (const auto& [path, lines] : expected) {
    const auto entry = find(payload, path);
    ASSERT_TRUE(entry.is_object()) << path;
    EXPECT_TRUE(entry["untracked"]) << path;
    EXPECT_EQ(entry["unstagedAdditions"], lines) << path;
    EXPECT_EQ(entry["unstagedDeletions"], 0) << path;
  }
  // A file changed in place is counted again, not taken from the cache.
  write_file(repo.path() / "two", "a\nb\nc\nd\n");
  EXPECT_EQ(find(status(), "two")["unstagedAdditions"], 4);

  // The shared list without a working-tree root leaves untracked files uncounted.
  auto entries = status::status_entries(repo.path());
  ASSERT_TRUE(entries);
  const auto two = std::ranges::find(*entries, std::string("two"), &status::WorkingTreeEntry::path);
  ASSERT_NE(two, entries->end());
  EXPECT_TRUE(two->untracked);
  EXPECT_FALSE(two->unstaged_additions);
  EXPECT_EQ(two->unstaged_deletions, 0u);
}

TEST_F(WorkingTreeStatus, IgnoredPathsFollowInTheSharedList) {
  repo.commit("base", {{".gitignore", "build/\n*.log\n"}});
  write_file(repo.path() / "build" / "out.o", "o");
  write_file(repo.path() / "run.log", "l");
  write_file(repo.path() / "new.txt", "n\n");
  auto entries = status::status_entries_without_stats(repo.path());
  ASSERT_TRUE(entries) << entries.error().message();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].path, "new.txt");
  EXPECT_TRUE((*entries)[0].untracked);
  EXPECT_EQ((*entries)[1].path, "build/");
  EXPECT_TRUE((*entries)[1].ignored);
  EXPECT_EQ((*entries)[2].path, "run.log");
  // The review pane's list leaves ignored paths out.
  EXPECT_EQ(status()["entries"].size(), 1u);
}

// What the status read says of the index is what the index holds: every path
// it names has exactly that stage-0 entry or none, and it names every changed
// path but those its records do not describe (an unmerged path, a gitlink, an
// intent-to-add entry, which porcelain v2 shows with mode 000000).
TEST_F(WorkingTreeStatus, WhatTheReadSaysOfTheIndexIsWhatTheIndexHolds) {
  repo.commit("more", {{"m.txt", "m\n"}, {"mm.txt", "mm\n"}, {"gone.txt", "g\n"},
                       {"lost.txt", "l\n"}, {"old.txt", "renamed content\n"},
                       {"run.sh", "#!/bin/sh\n"}, {".gitignore", "*.log\n"}});
  add_changed_gitlink(repo, "sub");
  repo.make_conflict();
  write_file(repo.path() / "m.txt", "m2\n");
  write_file(repo.path() / "mm.txt", "staged\n");
  repo.git({"add", "mm.txt"});
  write_file(repo.path() / "mm.txt", "worktree\n");
  write_file(repo.path() / "added.txt", "a\n");
  repo.git({"add", "added.txt"});
  repo.git({"rm", "-q", "--cached", "gone.txt"});
  fs::remove(repo.path() / "lost.txt");
  repo.git({"mv", "old.txt", "new.txt"});
  repo.git({"update-index", "--chmod=+x", "run.sh"});
  fs::create_symlink("m.txt", repo.path() / "link");
  repo.git({"add", "link"});
  write_file(repo.path() / "intended.txt", "i\n");
  repo.git({"add", "--intent-to-add", "intended.txt"});
  write_file(repo.path() / "untracked.txt", "u\n");
  write_file(repo.path() / "x.log", "ignored\n");

  const auto read = status::status_entries_with_index(repo.path());
  ASSERT_TRUE(read) << read.error().message();
  // "<mode> <id>" of each stage-0 entry, as `ls-files --stage` shows it.
  std::map<std::string, std::string> stage_zero;
  for (const auto& line : status::nul_separated_paths(repo.git({"ls-files", "--stage", "-z"}))) {
    const auto tab = line.find('\t');
    if (line.substr(tab - 1, 1) == "0") stage_zero[line.substr(tab + 1)] = line.substr(0, tab - 2);
  }
  std::vector<std::string> not_named;
  for (const auto& entry : read->entries) {
    SCOPED_TRACE(entry.path);
    const auto named = read->index.find(entry.path);
    if (named == read->index.end()) {
      not_named.push_back(entry.path);
      continue;
    }
    const auto held = stage_zero.find(entry.path);
    EXPECT_EQ(named->second ? named->second->mode + " " + named->second->object_id : "none",
              held == stage_zero.end() ? "none" : held->second);
  }
  std::ranges::sort(not_named);
  EXPECT_EQ(not_named, (std::vector<std::string>{"c.txt", "intended.txt", "sub"}));
  // A path deleted from the index but kept on disk is listed twice, the second
  // time as untracked.
  std::set<std::string> listed;
  for (const auto& entry : read->entries) listed.insert(entry.path);
  EXPECT_EQ(read->index.size(), listed.size() - not_named.size());
}

TEST_F(WorkingTreeStatus, PorcelainV1FallbackIsRemembered) {
  repo.commit("base", {{"a.txt", "1\n"}});
  add_changed_gitlink(repo, "sub");
  write_file(repo.path() / "a.txt", "2\n");
  write_file(repo.path() / "new.txt", "n\n");
  const auto tools = repo.root().path() / "tools";
  const auto calls = repo.root().path() / "calls";
  testing::write_script(tools / "git",
                        "echo \"$*\" >> '" + calls.string() +
                            "'\n"
                            "for argument in \"$@\"; do\n"
                            "  if [ \"$argument\" = --porcelain=v2 ]; then\n"
                            "    echo 'fatal: unsupported' >&2; exit 128\n"
                            "  fi\n"
                            "done\n"
                            "exec /usr/bin/git \"$@\"\n");
  use_git(tools / "git");

  const auto first = status();
  EXPECT_TRUE(tool_compatibility::GIT_STATUS_V1_FALLBACK.load());
  EXPECT_EQ(find(first, "a.txt")["worktreeStatus"], "M");
  EXPECT_EQ(find(first, "a.txt")["unstagedAdditions"], 1);
  EXPECT_EQ(find(first, "new.txt")["unstagedAdditions"], 1);
  // Porcelain v1 has no submodule field; the gitlink comes from the index.
  EXPECT_TRUE(find(first, "sub")["submodule"]);
  EXPECT_FALSE(find(first, "a.txt")["submodule"]);

  fs::remove(calls);
  EXPECT_EQ(status()["entries"], first["entries"]);
  const auto log = testing::read_file(calls);
  EXPECT_EQ(log.find("porcelain=v2"), std::string::npos) << log;
  EXPECT_NE(log.find("status --porcelain=v1 -z --untracked-files=all"), std::string::npos) << log;
}

// A poll that sends the fingerprint it holds gets only "unchanged" back while
// nothing the answer depends on moved; each kind of change gives a new one.
TEST_F(WorkingTreeStatus, TheFingerprintChangesWithWhatTheAnswerShows) {
  repo.commit("base", {{"a.txt", "one\n"}, {"b.txt", "two\n"}});
  write_file(repo.path() / "a.txt", "uno\n");
  // Two stash-shaped commits no reference names yet (made without touching
  // the index or the working tree), for stashes stored from outside.
  const std::string index_commit =
      testing::trimmed(repo.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", "index on main"}));
  const auto stash_commit = [&](const std::string& message) {
    return testing::trimmed(
        repo.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-p", index_commit, "-m", message}));
  };
  const std::string first_stash = stash_commit("first");
  const std::string second_stash = stash_commit("second");
  auto known = status()["fingerprint"].get<std::string>();
  // Nothing untracked: the next poll can tell without running a status.
  EXPECT_FALSE(known.starts_with("-:")) << known;
  auto again = repo.call("query_working_tree_status", {{"generation", 8}, {"knownFingerprint", known}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, Json({{"contractVersion", 1}, {"generation", 8}, {"fingerprint", known}, {"unchanged", true}}));

  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      // The same counts of added and removed lines: only the file's stat data tells.
      {"a listed file rewritten", [&] { write_file(repo.path() / "a.txt", "eins\n"); }},
      {"the index", [&] { repo.git({"add", "a.txt"}); }},
      {"a new branch", [&] { repo.git({"branch", "topic"}); }},
      {"a new tag", [&] { repo.git({"tag", "v1"}); }},
      // What fetching pull requests leaves: a folder for each.
      {"a remote-tracking branch in new folders", [&] { repo.git({"update-ref", "refs/remotes/origin/pr/7/head", "HEAD"}); }},
      {"a branch rewritten in place", [&] { write_file(repo.path() / ".git" / "refs" / "heads" / "topic", index_commit + "\n"); }},
      {"HEAD", [&] { repo.git({"checkout", "-q", "topic"}); }},
      // Stashes stored and dropped outside.
      {"a stash stored outside", [&] { repo.git({"stash", "store", "-m", "first", first_stash}); }},
      {"a second stash stored outside", [&] { repo.git({"stash", "store", "-m", "second", second_stash}); }},
      {"an older stash dropped outside", [&] { repo.git({"stash", "drop", "-q", "stash@{1}"}); }},
      {"a third stash stored outside", [&] { repo.git({"stash", "store", "-m", "third", first_stash}); }},
      // Only the stash log changes (refs/ itself is untouched).
      {"a stash dropped from the log alone", [&] { repo.git({"reflog", "delete", "refs/stash@{1}"}); }},
      // Only refs/stash changes: a tool that writes it in place.
      {"refs/stash rewritten in place", [&] { write_file(repo.path() / ".git" / "refs" / "stash", second_stash + "\n"); }},
      // Folders that hold no indexed path: only the innermost one's stat data tells.
      {"an empty folder", [&] { fs::create_directories(repo.path() / "empty" / "deeper"); }},
      {"a file two empty folders down", [&] { write_file(repo.path() / "empty" / "deeper" / "new.txt", "new\n"); }},
      {"that file removed", [&] { fs::remove(repo.path() / "empty" / "deeper" / "new.txt"); }},
      {"a file in a folder of ignored files", [&] {
         write_file(repo.path() / ".git" / "info" / "exclude", "*.log\n");
         write_file(repo.path() / "logs" / "old.log", "old\n");
       }},
      {"a file there that is not ignored", [&] { write_file(repo.path() / "logs" / "new.txt", "new\n"); }},
      {"that one removed too", [&] { fs::remove(repo.path() / "logs" / "new.txt"); }},
      // Its directory's stat data tells; then the listed untracked file's own.
      {"a new untracked file", [&] { write_file(repo.path() / "new.txt", "new\n"); }},
      {"an untracked file rewritten", [&] { write_file(repo.path() / "new.txt", "neu\n"); }},
  };
  for (const auto& [what, change] : changes) {
    // Stat times of a file written twice in one clock tick can be equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    change();
    auto answer = repo.call("query_working_tree_status", {{"generation", 9}, {"knownFingerprint", known}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_FALSE(answer->contains("unchanged")) << what;
    EXPECT_TRUE((*answer)["entries"].is_array()) << what;
    EXPECT_NE((*answer)["fingerprint"], known) << what;
    known = (*answer)["fingerprint"].get<std::string>();
  }
}

// A change made while the status is read (here: a file staged outside just
// after Git listed it as unstaged) is not taken into the answer's
// fingerprint: the next poll reads the status again and shows it, rather
// than answering "unchanged" over the older lists until something else moves.
TEST_F(WorkingTreeStatus, AChangeWhileTheStatusIsReadShowsAtTheNextPoll) {
  environment_.unset_git_variables();
  repo.commit("base", {{"a.txt", "one\n"}});
  write_file(repo.path() / "a.txt", "uno\n");
  const auto staged_meanwhile = [&](const fs::path& repository, const std::optional<fs::path>& worktree) {
    auto entries = status::query_status_entries(repository, worktree);
    repo.git({"add", "a.txt"});
    return entries;
  };
  const auto first = status::query_working_tree_status(repo.path().string(), 1, std::nullopt, staged_meanwhile);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(first->entries.size(), 1u);
  EXPECT_TRUE(first->entries[0].unstaged);
  EXPECT_FALSE(first->entries[0].staged);
  // Nothing untracked: the next poll can tell without running a status.
  ASSERT_FALSE(first->fingerprint.starts_with("-:")) << first->fingerprint;

  const auto next = status::query_working_tree_status(repo.path().string(), 2, first->fingerprint);
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_FALSE(next->unchanged);
  ASSERT_EQ(next->entries.size(), 1u);
  EXPECT_TRUE(next->entries[0].staged);
  EXPECT_FALSE(next->entries[0].unstaged);
}

TEST_F(WorkingTreeStatus, BareRepositoryIsRefused) {
  const auto bare = repo.root().path() / "bare.git";
  repo.git({"init", "-q", "--bare", bare.string()});
  testing::TestApp app;
  const auto answer =
      app.call("query_working_tree_status", {{"path", bare.string()}, {"generation", 1}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "bare repositories do not have a working tree");
}

}  // namespace
}  // namespace quorvanta::working_tree
