// Pushing one tag, the tags of the last hour, and deleting a tag on a remote.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "remote_actions/remote_change_probes.hpp"
#include "remote_actions/remote_repository.hpp"
#include "remote_actions/remote_test_texts.hpp"
#include "remote_actions/tag_push.hpp"
#include "support/process.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::kRemoteChangeUndoBarrier;
using testing::RemoteRepository;
using testing::trimmed;

// The exit of rev-parse gives the answer: a std::runtime_error out of git_in is read as "no such
// tag". Asking for the full refs/tags/ name keeps a branch called the same from satisfying the
// lookup.
bool remote_has_tag(const RemoteRepository& repo, const std::string& tag) {
  try {
    repo.git_in(repo.origin, {"rev-parse", "--verify", "-q", "refs/tags/" + tag});
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Whole seconds since the Unix epoch, the unit that the "@<seconds> +0000" date in dated_tag
// takes.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An annotated tag on HEAD whose tagger date is `offset` seconds from now.
void dated_tag(const RemoteRepository& repo, const std::string& name, std::int64_t offset) {
  // Built as a process of its own because the date has to be set in the environment of this one
  // command.
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(repo.path().string()).arg("tag").arg("-a").arg("-m").arg(name).arg(name);
  // Git takes the tagger's name and date from the committer variables, so an offset of -7200 gives
  // a tag two hours old. The two config variables keep the machine's own Git settings, such as
  // forced signing, out of the result.
  command.set_env("GIT_CONFIG_GLOBAL", (repo.root().path() / "home" / ".gitconfig").string())
      .set_env("GIT_CONFIG_NOSYSTEM", "1")
      .set_env("GIT_COMMITTER_NAME", "Quorvanta Test")
      .set_env("GIT_COMMITTER_EMAIL", "test@example.com")
      .set_env("GIT_COMMITTER_DATE", "@" + std::to_string(now_seconds() + offset) + " +0000");
  const auto output = support::run_process(command);
  // A fatal assertion leaves only this helper; the calling test records the failure and runs on.
  ASSERT_TRUE(output && output->status.success());
}

// Keeps the order of the candidates, so comparing names also checks how they are sorted.
std::vector<std::string> names(const std::vector<LocalTagCandidate>& candidates) {
  std::vector<std::string> result;
  for (const auto& candidate : candidates) result.push_back(candidate.name);
  return result;
}

TEST(PushTag, PushesToTheNamedOrOnlyRemote) {
  RemoteRepository repo;
  repo.git({"tag", "-a", "-m", "release", "v1"});
  // Seeded before the push, so that the mark checked afterwards can be put down to it.
  testing::seed_remote_tag_cache(repo.path());
  // With no "remote" argument the push has to settle on origin, the one remote configured here.
  const auto answer = repo.ok("push_tag", {{"tag", "v1"}});
  EXPECT_EQ(answer["contractVersion"], 1);
  EXPECT_EQ(repo.logged(),
            std::vector<std::string>{"git push --progress origin refs/tags/v1:refs/tags/v1"});
  // The type "tag" shows that the annotated tag object itself arrived on origin, not just the
  // commit it points to.
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"cat-file", "-t", "v1"})), "tag");
  EXPECT_TRUE(testing::remote_tag_cache_marked(repo.path()));
  // Undo meets the recorded push and stops with the barrier error instead of reverting anything.
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
  // Null and blank both count as no remote given. Each call runs git push although origin already
  // has v1, so the log grows from one entry to four.
  for (const auto& remote : {Json(nullptr), Json("  "), Json("origin")}) {
    EXPECT_TRUE(repo.call("push_tag", {{"tag", "v1"}, {"remote", remote}})) << remote;
  }
  EXPECT_EQ(repo.logged().size(), 4u);
}

TEST(PushTag, Refusals) {
  RemoteRepository repo;
  repo.git({"tag", "v1"});
  struct Case {
    std::string tag;
    Json remote;
    std::string refusal;
  };
  // The second case has both a missing tag and an unknown remote, which fixes the order: the tag
  // is checked first. The third shows that this command matches the remote name untrimmed, while
  // push_scoped_tags accepts " origin ".
  const std::vector<Case> cases = {
      {"gone", "origin", "local tag `gone` does not exist"},
      {"gone", " origin", "local tag `gone` does not exist"},
      {"v1", " origin", "remote ` origin` is not configured"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(repo.refused("push_tag", {{"tag", test.tag}, {"remote", test.remote}}),
              test.refusal);
  }
  // The remote has v1 on another object: Git refuses, nothing is recorded.
  repo.git_in(repo.other, {"commit", "-q", "--allow-empty", "-m", "other"});
  // This v1 sits on the new commit in the other clone, while the local one is on the first commit.
  // Git does not move an existing tag without force, so the later push is rejected.
  repo.git_in(repo.other, {"tag", "v1"});
  repo.git_in(repo.other, {"push", "-q", "origin", "v1"});
  testing::seed_remote_tag_cache(repo.path());
  const auto rejected = repo.refused("push_tag", {{"tag", "v1"}, {"remote", "origin"}});
  EXPECT_NE(rejected.find("[rejected]"), std::string::npos) << rejected;
  EXPECT_FALSE(testing::remote_tag_cache_marked(repo.path()));
  EXPECT_EQ(testing::undo_entries(repo.path()), 0u);

  // Both remotes lead to the same repository, but the choice goes by configured names: with two of
  // them and no upstream, leaving out the remote is refused.
  repo.git({"remote", "add", "second", repo.origin.string()});
  EXPECT_EQ(repo.refused("push_tag", {{"tag", "v1"}}),
            "set an upstream before pushing with multiple remotes");
  repo.git({"remote", "remove", "second"});
  repo.git({"remote", "remove", "origin"});
  // A tab is blank and so counts as no remote given; with no remotes left, the refusal asks for
  // one to be added.
  EXPECT_EQ(repo.refused("push_tag", {{"tag", "v1"}, {"remote", "\t"}}),
            "set an upstream or add a remote before pushing");
  // The one logged command is the push that Git rejected; the other refusals came before any push
  // was run.
  EXPECT_EQ(repo.logged().size(), 1u);
}

TEST(DeleteRemoteTag, DeletesOnlyTheRemoteTag) {
  RemoteRepository repo;
  repo.git({"tag", "v1"});
  repo.git({"push", "-q", "origin", "v1"});
  testing::seed_remote_tag_cache(repo.path());
  // Remote names are compared with case, so "Origin" does not find origin.
  EXPECT_EQ(repo.refused("delete_remote_tag", {{"tag", "v1"}, {"remote", "Origin"}}),
            "remote `Origin` is not configured");
  // Git forbids ".." in reference names, and the refusal names the tag itself instead of passing
  // on a Git failure.
  EXPECT_EQ(repo.refused("delete_remote_tag", {{"tag", "a..b"}, {"remote", "origin"}}),
            "invalid tag name `a..b`");
  // The remote refuses the deletion.
  const auto hook = repo.origin / "hooks/pre-receive";
  // Git passes the output of a pre-receive hook back to the pusher, which is how "tags stay" can
  // reach the refusal. The exit status 1 makes origin decline the update.
  testing::write_script(hook, "echo 'tags stay'; exit 1\n");
  const auto declined = repo.refused("delete_remote_tag", {{"tag", "v1"}, {"remote", "origin"}});
  EXPECT_NE(declined.find("tags stay"), std::string::npos) << declined;
  EXPECT_TRUE(remote_has_tag(repo, "v1"));
  EXPECT_FALSE(testing::remote_tag_cache_marked(repo.path()));
  EXPECT_EQ(testing::undo_entries(repo.path()), 0u);

  std::filesystem::remove(hook);
  // The same call as the declined one, now without the hook, so the hook alone accounts for the
  // earlier refusal.
  repo.ok("delete_remote_tag", {{"tag", "v1"}, {"remote", "origin"}});
  // A refspec with nothing before the colon tells Git to delete the reference on the right.
  EXPECT_EQ(repo.logged().back(), "git push --progress origin :refs/tags/v1");
  EXPECT_FALSE(remote_has_tag(repo, "v1"));
  // The local v1 still resolves to the first commit. It is a lightweight tag, so rev-parse gives
  // the commit directly.
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "v1"})), repo.first);
  EXPECT_TRUE(testing::remote_tag_cache_marked(repo.path()));
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
}

TEST(RecentTags, CreatorDateOrLooseFileWhicheverIsLater) {
  RemoteRepository repo;
  // The commit dates from 2024; only its loose reference file makes it recent.
  repo.git({"tag", "light"});
  // Ten minutes ahead of the clock still counts as recent, even once the loose file is gone.
  dated_tag(repo, "future", 600);
  // Two hours old by its tagger date, so the listing below includes it only because its loose file
  // has just been written.
  dated_tag(repo, "earlier", -7200);
  auto recent = scoped_local_tags(repo.path());
  ASSERT_TRUE(recent);
  EXPECT_EQ(names(*recent), (std::vector<std::string>{"earlier", "future", "light"}));
  // Packing moves the references into one file and removes the loose ones, leaving only the
  // creator dates. "light" falls back to its 2024 commit and "earlier" to two hours ago, so both
  // drop out.
  repo.git({"pack-refs", "--all"});
  recent = scoped_local_tags(repo.path());
  ASSERT_TRUE(recent);
  EXPECT_EQ(names(*recent), std::vector<std::string>{"future"});
}

TEST(RecentTags, CandidateLines) {
  testing::TempDirectory common;
  std::filesystem::create_directories(common.path() / "refs/tags/group");
  const auto file = common.path() / "refs/tags/group/loose";
  testing::write_file(file, "x\n");
  // The access time comes first, then the modification time. The value lies between the 1700000000
  // and 2100000000 used for group/loose below, so each side gets to be the later one once.
  const timespec times[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  struct Case {
    std::string line;
    std::optional<LocalTagCandidate> candidate;
  };
  using Candidate = LocalTagCandidate;
  // Fields are split by tabs into name, object and date. An empty name or a missing or empty
  // object drops the line, while an unusable date only leaves the tag without one:
  // 18446744073709551616 is 2^64, too large for 64 bits, and must not wrap round. No loose file
  // exists for v1, so its date comes from the line alone.
  const std::vector<Case> cases = {
      {"v1\tabc\t1700000000", Candidate{"v1", 1'700'000'000}},
      {"v1\tabc\t+5\textra", Candidate{"v1", 5}},
      {"v1\tabc", Candidate{"v1", std::nullopt}},
      {"v1\tabc\t", Candidate{"v1", std::nullopt}},
      {"v1\tabc\t12x", Candidate{"v1", std::nullopt}},
      {"v1\tabc\t-5", Candidate{"v1", std::nullopt}},
      {"v1\tabc\t18446744073709551616", Candidate{"v1", std::nullopt}},
      {"group/loose\tabc\t1700000000", Candidate{"group/loose", 2'000'000'000}},
      {"group/loose\tabc\t2100000000", Candidate{"group/loose", 2'100'000'000}},
      {"group/loose\tabc", Candidate{"group/loose", 2'000'000'000}},
      {"\tabc\t1", std::nullopt},
      {"v1\t\t1", std::nullopt},
      {"v1", std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(local_tag_candidates(test.line, common.path()), test.candidate) << test.line;
  }
}

TEST(PushScopedTags, PushesRecentTagsTheRemoteDoesNotList) {
  RemoteRepository repo;
  testing::seed_remote_tag_cache(repo.path());
  // With no tags to push the call succeeds with empty output, and it leaves the log, the undo
  // entries and the cache as they were.
  EXPECT_EQ(repo.ok("push_scoped_tags", {{"mode", "recent"}, {"remote", "origin"}})["output"], "");
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(testing::undo_entries(repo.path()), 0u);
  EXPECT_FALSE(testing::remote_tag_cache_marked(repo.path()));

  // The remote has "same" on another object: compared by name, it is left alone.
  repo.git_in(repo.other, {"commit", "-q", "--allow-empty", "-m", "other"});
  repo.git_in(repo.other, {"tag", "same"});
  repo.git_in(repo.other, {"push", "-q", "origin", "same"});
  // Taken before the push, to show afterwards that origin's own "same" has not moved.
  const auto theirs = trimmed(repo.git_in(repo.origin, {"rev-parse", "same"}));
  repo.git({"tag", "same"});
  repo.git({"tag", "-a", "-m", "fresh", "fresh"});
  // For an annotated tag this is the ID of the tag object, not of the commit, and the push has to
  // send that object.
  const auto fresh = trimmed(repo.git({"rev-parse", "refs/tags/fresh"}));
  // The mode may also come as an object with a null value, and the blanks around the remote name
  // are trimmed.
  const auto answer =
      repo.ok("push_scoped_tags", {{"mode", {{"recent", nullptr}}}, {"remote", " origin "}});
  // The source is an object ID, so moving the local tag in the meantime would not change what is
  // sent. The flags override Git settings that could add other references or submodules to the
  // push, and "--" ends the options before the remote name.
  EXPECT_EQ(repo.logged(), std::vector<std::string>{
                               "git push --progress --no-follow-tags --no-mirror "
                               "--recurse-submodules=no -- origin " + fresh + ":refs/tags/fresh"});
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "refs/tags/fresh"})), fresh);
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "same"})), theirs);
  EXPECT_FALSE(answer["output"].get<std::string>().empty());
  EXPECT_TRUE(testing::remote_tag_cache_marked(repo.path()));
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
}

TEST(PushScopedTags, ARejectedPushEndsTheSequence) {
  RemoteRepository repo;
  // The hook reads one line per updated reference and fails only on refs/tags/b. Tag a can get
  // through because each tag goes out in a push of its own.
  testing::write_script(repo.origin / "hooks/pre-receive",
                        "while read old new ref; do\n"
                        "  [ \"$ref\" = refs/tags/b ] && { echo 'b is not allowed'; exit 1; }\n"
                        "done\nexit 0\n");
  for (const std::string tag : {"a", "b", "c"}) repo.git({"tag", tag});
  testing::seed_remote_tag_cache(repo.path());
  const auto refusal = repo.refused("push_scoped_tags", {{"mode", "recent"}, {"remote", "origin"}});
  const std::string prefix =
      "Git failed: Completed 1 of 3 tag pushes before the push for `b` failed. Earlier successful "
      "pushes remain on the remote; later tags were not attempted. Refresh remote tags before "
      "retrying.\n\n";
  EXPECT_TRUE(refusal.starts_with(prefix)) << refusal;
  EXPECT_NE(refusal.find("b is not allowed"), std::string::npos) << refusal;
  EXPECT_TRUE(remote_has_tag(repo, "a"));
  EXPECT_FALSE(remote_has_tag(repo, "b"));
  EXPECT_FALSE(remote_has_tag(repo, "c"));
  // The pushes of a and b were run; c was never tried.
  EXPECT_EQ(repo.logged().size(), 2u);
  // The call failed, yet a did reach the remote, so an undo entry is still recorded and the cache
  // is marked.
  EXPECT_EQ(testing::undo_entries(repo.path()), 1u);
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
  EXPECT_TRUE(testing::remote_tag_cache_marked(repo.path()));
}

TEST(PushScopedTags, APlanListsTheTagsAndThePushKeepsToThem) {
  RemoteRepository repo;
  repo.git({"tag", "a"});
  repo.git({"tag", "-a", "-m", "b", "b"});
  const auto plan = repo.ok("plan_scoped_tag_push", {{"mode", "recent"}, {"remote", " origin "}});
  // Tag b is annotated, so its "object" is the tag object's ID, as rev-parse gives it without
  // peeling.
  const Json expected_tags =
      Json::array({{{"name", "a"}, {"object", trimmed(repo.git({"rev-parse", "refs/tags/a"}))}},
                   {{"name", "b"}, {"object", trimmed(repo.git({"rev-parse", "refs/tags/b"}))}}});
  EXPECT_EQ(plan, Json({{"contractVersion", 1}, {"remote", "origin"}, {"tags", expected_tags}}));
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_FALSE(remote_has_tag(repo, "a"));

  // A tag made after the review is not pushed behind the user's back.
  repo.git({"tag", "late"});
  // The plan holds a and b, while the recent tags are now a, b and late. The mismatch stops the
  // call before its first push.
  EXPECT_EQ(repo.refused("push_scoped_tags",
                         {{"mode", "recent"}, {"remote", "origin"}, {"expected", plan}}),
            "the tags to push changed since the review; review the tag push again");
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(testing::undo_entries(repo.path()), 0u);

  // Removing the extra tag brings back the planned set, so the very same plan is accepted again.
  repo.git({"tag", "-d", "late"});
  repo.ok("push_scoped_tags", {{"mode", "recent"}, {"remote", "origin"}, {"expected", plan}});
  EXPECT_TRUE(remote_has_tag(repo, "a"));
  EXPECT_TRUE(remote_has_tag(repo, "b"));
  EXPECT_EQ(repo.logged().size(), 2u);
}

TEST(PushScopedTags, RefusalsBeforeAnyPush) {
  RemoteRepository repo;
  repo.git({"tag", "fresh"});
  const auto mode = repo.refused("push_scoped_tags", {{"mode", "all"}, {"remote", "origin"}});
  EXPECT_TRUE(mode.starts_with("invalid args `mode` for command `push_scoped_tags`")) << mode;
  EXPECT_EQ(repo.refused("push_scoped_tags", {{"mode", "recent"}, {"remote", "upstream"}}),
            "remote `upstream` is not configured");
  // An empty remote is refused here, whereas push_tag falls back to the only remote when the name
  // is blank.
  EXPECT_EQ(repo.refused("push_scoped_tags", {{"mode", "recent"}, {"remote", ""}}),
            "remote name is required");
  // The remote stays configured but leads nowhere, so the name check passes and the failure comes
  // from Git, still before any push is logged.
  repo.git({"remote", "set-url", "origin", (repo.root().path() / "missing.git").string()});
  const auto unreachable = repo.refused("push_scoped_tags", {{"mode", "recent"}, {"remote", "origin"}});
  EXPECT_TRUE(unreachable.starts_with("Git failed: ")) << unreachable;
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(testing::undo_entries(repo.path()), 0u);
}

}  // namespace
}  // namespace quorvanta::remote_actions
