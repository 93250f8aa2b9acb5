// The tags on a commit, and their push to the destinations that lack them.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "git_command/git_command.hpp"
#include "remote_actions/remote_change_probes.hpp"
#include "remote_actions/remote_test_texts.hpp"
#include "remote_actions/stack_repository.hpp"
#include "remote_actions/tags_on_commit.hpp"
#include "support/own_git.hpp"
#include "support/process_scopes.hpp"
#include "support/scoped_environment.hpp"
#include "support/ssh_stand_in.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::kRemoteChangeUndoBarrier;
using testing::trimmed;

constexpr std::string_view kTagsOnCommitChanged =
    "tags on this commit changed; reopen the tag menu before pushing";

// Finding an observation is not enough: its detail must be the text for pushing tags one by one. A
// missing Git command or observation counts as not recorded.
bool tags_on_commit_push_recorded() {
  const auto git = git_command::command();
  if (!git) return false;
  const auto observed =
      tool_compatibility::observation("git", git->program.string(), "git_push_tags_on_commit");
  return observed && observed->detail ==
                         "Validated local tag objects and pushed the selected commit\u2019s tags "
                         "individually.";
}

// Tags a, b (annotated) and c on main's commit, all three on origin.
class TaggedRepository : public testing::StackRepository {
 public:
  // b is annotated and so has an object of its own, while a and c point straight at the commit.
  // Pushing all three leaves origin with nothing to receive.
  TaggedRepository() {
    git({"tag", "a"});
    git({"tag", "-a", "-m", "b", "b"});
    git({"tag", "c"});
    git({"push", "-q", "origin", "a", "b", "c"});
  }
  Json query() { return ok("query_tags_on_commit", {{"commit", first}}); }
  // Goes through `ok`, so it serves pushes that must succeed. Tests of refusals call the action by
  // name instead.
  Json push(const Json& plan, const std::string& remote = "origin") {
    return ok("push_tags_on_commit", {{"expected", plan}, {"remote", remote}});
  }
  // Creates a destination holding main and just the given tags. What the list leaves out is what a
  // later push has to deliver.
  std::filesystem::path bare(const std::string& name, const std::vector<std::string>& tags) {
    const auto where = root().path() / name;
    git({"init", "-q", "--bare", where.string()});
    std::vector<std::string> push = {"push", "-q", where.string(), "main"};
    push.insert(push.end(), tags.begin(), tags.end());
    git(push);
    return where;
  }

 private:
  testing::OwnGit own_git_;  // the push observation is this test's alone
};

TEST(TagsOnCommit, TheQueryListsEachTagWithItsOwnObject) {
  TaggedRepository repo;
  const auto b = trimmed(repo.git({"rev-parse", "refs/tags/b"}));
  EXPECT_EQ(repo.query().dump(),
            Json({{"contractVersion", 1},
                  {"commit", repo.first},
                  {"tags",
                   {{{"name", "a"}, {"object", repo.first}},
                    {{"name", "b"}, {"object", b}},
                    {{"name", "c"}, {"object", repo.first}}}}})
                .dump());
  // A commit without tags is answered with an empty list, not refused.
  const auto later = repo.commit("later", {{"l.txt", "1\n"}});
  EXPECT_EQ(repo.ok("query_tags_on_commit", {{"commit", later}})["tags"], Json::array());

  std::string upper = repo.first;
  for (auto& character : upper) character = static_cast<char>(std::toupper(character));
  const auto tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  // The 12-digit prefix fails as too short. The other two are full ids: the uppercase spelling is
  // not accepted for the commit, and b names a tag object even though that tag leads to the
  // commit.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {repo.first.substr(0, 12), "a full commit ID is required"},
      {upper, "selected object is not a commit"},
      {b, "selected object is not a commit"},
  };
  for (const auto& [commit, text] : refused) {
    EXPECT_EQ(repo.refused("query_tags_on_commit", {{"commit", commit}}), text) << commit;
  }
  // A tree cannot be resolved to a commit at all, so the refusal comes from Git and not from the
  // action's own comparison.
  const auto not_a_commit = repo.refused("query_tags_on_commit", {{"commit", tree}});
  EXPECT_TRUE(not_a_commit.starts_with("Git failed: ")) << not_a_commit;
  EXPECT_NE(not_a_commit, "selected object is not a commit");

  // A bare repository answers the query; its push is refused.
  testing::TestApp app;
  // The path is passed explicitly, as this call goes to the bare origin and not to the fixture's
  // working repository.
  const auto bare = app.call("query_tags_on_commit", {{"path", repo.origin.string()}, {"commit", repo.first}});
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ((*bare)["tags"].size(), 3u);
  EXPECT_EQ(app.call("push_tags_on_commit",
                     {{"path", repo.origin.string()}, {"expected", *bare}, {"remote", "origin"}})
                .error(),
            "bare repositories do not support pull or push actions");
}

TEST(TagsOnCommit, OneHundredTagsAtMost) {
  TaggedRepository repo;
  std::string updates;
  // 97 new tags and the fixture's three make exactly 100. They are created through one
  // `update-ref` call instead of 97 separate commands.
  for (int index = 0; index < 97; ++index) {
    updates += "create refs/tags/many-" + std::to_string(index) + " " + repo.first + "\n";
  }
  repo.git_with_input({"update-ref", "--stdin"}, updates);
  EXPECT_EQ(repo.query()["tags"].size(), 100u);
  // The 101st tag makes the query fail; the list is not cut off at 100.
  repo.git({"tag", "one-more"});
  EXPECT_EQ(repo.refused("query_tags_on_commit", {{"commit", repo.first}}),
            "Git failed: Git returned invalid or too many tags on this commit");
}

TEST(TagsOnCommit, NothingIsPushedWhereEveryDestinationHasTheTags) {
  TaggedRepository repo;
  // Seeded before the push, so that the check below can show that a push with nothing to send
  // leaves the cache mark in place.
  testing::seed_remote_tag_cache(repo.path());
  const auto plan = repo.query();
  const auto answer = repo.push(plan);
  EXPECT_EQ(answer["pushedTags"], 0);
  EXPECT_EQ(answer["skippedTags"], 3);
  EXPECT_EQ(answer["output"], "");
  EXPECT_EQ(answer["contractVersion"], 1);
  // No push command, undo entry or observation may result when all tags are skipped.
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(testing::undo_entries(repo.path()), 0u);
  EXPECT_TRUE(testing::remote_tag_cache_marked(repo.path()));
  EXPECT_FALSE(tags_on_commit_push_recorded());
}

TEST(TagsOnCommit, ATagOneOfTwoPushUrlsLacksIsPushedOnce) {
  TaggedRepository repo;
  const auto second = repo.bare("second.git", {"a", "c"});
  // Once a push URL is configured, Git no longer pushes to the fetch URL, so origin's own path has
  // to be added as well.
  repo.git({"remote", "set-url", "--add", "--push", "origin", repo.origin.string()});
  repo.git({"remote", "set-url", "--add", "--push", "origin", second.string()});
  const auto plan = repo.query();
  const auto answer = repo.push(plan);
  // Tags are counted, not destinations: b is missing from one of two URLs and counts as one push,
  // while a and c are on both and are skipped.
  EXPECT_EQ(answer["pushedTags"], 1);
  EXPECT_EQ(answer["skippedTags"], 2);
  const auto b = trimmed(repo.git({"rev-parse", "refs/tags/b"}));
  // The source is the object id rather than the tag name, so what gets pushed is the object in the
  // plan. The one command names the remote, and Git sends it to both push URLs.
  EXPECT_EQ(repo.logged(), std::vector<std::string>{
                               "git push --progress --no-follow-tags --no-mirror "
                               "--recurse-submodules=no -- origin " + b + ":refs/tags/b"});
  EXPECT_EQ(trimmed(repo.git_in(second, {"rev-parse", "refs/tags/b"})), b);
  // The push leaves a single entry, and undo stops at it with the barrier text.
  EXPECT_EQ(testing::undo_entries(repo.path()), 1u);
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
  EXPECT_TRUE(tags_on_commit_push_recorded());
}

TEST(TagsOnCommit, TheReviewedTagsMustStillHold) {
  TaggedRepository repo;
  const auto plan = repo.query();
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
  };
  // The plan must equal the current tags in order, version, objects and number. Dropping c leaves
  // two correct entries, and that is refused too.
  const std::vector<Case> cases = {
      {"reordered", [](Json& p) { std::swap(p["tags"][0], p["tags"][1]); }},
      {"contract version", [](Json& p) { p["contractVersion"] = 2; }},
      {"object", [](Json& p) { p["tags"][0]["object"] = std::string(40, '0'); }},
      {"one tag fewer", [](Json& p) { p["tags"].erase(2); }},
  };
  for (const auto& test : cases) {
    auto changed = plan;
    test.change(changed);
    EXPECT_EQ(repo.refused("push_tags_on_commit", {{"expected", changed}, {"remote", "origin"}}),
              kTagsOnCommitChanged)
        << test.name;
  }
  // One tag alone is never pushed this way.
  repo.git({"tag", "-d", "b"});
  repo.git({"tag", "-d", "c"});
  const auto single = repo.query();
  ASSERT_EQ(single["tags"].size(), 1u);
  // This plan matches the repository exactly, so the refusal comes from the number of tags alone.
  EXPECT_EQ(repo.refused("push_tags_on_commit", {{"expected", single}, {"remote", "origin"}}), kTagsOnCommitChanged);
  // The same single-tag plan now gets the text about the remote, which shows that the remote is
  // checked before the tags.
  EXPECT_EQ(repo.refused("push_tags_on_commit", {{"expected", single}, {"remote", "upstream"}}),
            "remote `upstream` is not configured");
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(testing::undo_entries(repo.path()), 0u);
}

TEST(TagsOnCommit, ADestinationWithAnotherObjectRefusesThePlainPush) {
  TaggedRepository repo;
  // The other clone takes over origin's tags first, then moves a to a new commit and forces it
  // onto origin. The local a stays on the old commit.
  repo.git_in(repo.other, {"fetch", "-q", "origin", "+refs/tags/*:refs/tags/*"});
  repo.git_in(repo.other, {"commit", "-q", "--allow-empty", "-m", "moved"});
  repo.git_in(repo.other, {"tag", "-f", "a"});
  repo.git_in(repo.other, {"push", "-q", "--force", "origin", "a"});
  const auto refusal = repo.refused("push_tags_on_commit", {{"expected", repo.query()}, {"remote", "origin"}});
  // b and c are equal on origin and are skipped, so a is the one push of the total, and Git
  // rejects it because an existing tag is not replaced without force.
  EXPECT_TRUE(refusal.starts_with("Git failed: Completed 0 of 1 tag pushes before the push for `a` failed."))
      << refusal;
  // Unlike a push with nothing to send, a failed attempt does leave an undo entry.
  EXPECT_EQ(testing::undo_entries(repo.path()), 1u);
}

TEST(TagsOnCommitListing, TagsAndDestinationAnswers) {
  const std::string id(40, 'a');
  const std::string long_id(64, 'B');
  const auto accept = [](std::string_view) -> Result<void> { return {}; };
  // Name and id are separated by a tab, and a line may end in CRLF. Ids of 40 and 64 hex digits
  // are accepted and keep their letter case.
  const auto parsed = parse_tags_on_commit("a\t" + id + "\nb/c\t" + long_id + "\r\n", accept);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (std::vector<TagPushTarget>{{"a", id}, {"b/c", long_id}}));

  std::string hundred;
  for (int index = 0; index < 100; ++index) hundred += "t" + std::to_string(index) + "\t" + id + "\n";
  EXPECT_TRUE(parse_tags_on_commit(hundred, accept));
  const std::string too_many = "Git failed: Git returned invalid or too many tags on this commit";
  // A space for the tab or an empty line counts as an invalid target. An empty name, an id of 41
  // digits and a 101st tag share the other text.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"a " + id + "\n", "Git failed: Git returned an invalid tag target"},
      {"a\t" + id + "\n\n", "Git failed: Git returned an invalid tag target"},
      {"\t" + id + "\n", too_many},
      {"a\t" + id + "0\n", too_many},
      {hundred + "extra\t" + id + "\n", too_many},
      {"bad\t" + id + "\n", "invalid tag name `bad`"},
  };
  for (const auto& [listing, text] : refused) {
    // The caller supplies the name check, and its refusal is passed on word for word.
    const auto result = parse_tags_on_commit(listing, [](std::string_view name) -> Result<void> {
      if (name == "bad") return std::unexpected(refusal("invalid tag name `bad`"));
      return {};
    });
    ASSERT_FALSE(result) << listing;
    EXPECT_EQ(result.error().message(), text) << listing;
  }

  const std::unordered_set<std::string> asked = {"a", "b"};
  // b was asked for but is not in the answer. It is absent from the map rather than an error,
  // which is how a destination shows that it lacks a tag.
  const auto held = parse_destination_tags(id + "\trefs/tags/a\n", asked);
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, (std::unordered_map<std::string, std::string>{{"a", id}}));
  // An `ls-remote` pattern also matches the tail of longer ref names, so an answer can contain
  // `refs/tags/x/refs/tags/a` when a was asked for. Such a name is refused, as are branches,
  // repeated tags, malformed ids and stray lines of text.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"warning: something\n" + id + "\trefs/tags/a\n",
       "Git failed: Git returned an invalid remote tag target."},
      {id + "\trefs/tags/x/refs/tags/a\n", "Git failed: Git returned an unexpected remote tag name."},
      {id + "\trefs/heads/a\n", "Git failed: Git returned an unexpected remote tag name."},
      {id + "\trefs/tags/a\n" + id + "\trefs/tags/a\n",
       "Git failed: Git returned invalid or duplicate remote tags."},
      {"xyz\trefs/tags/b\n", "Git failed: Git returned invalid or duplicate remote tags."},
  };
  for (const auto& [listing, text] : answers) {
    const auto result = parse_destination_tags(listing, asked);
    ASSERT_FALSE(result) << listing;
    EXPECT_EQ(result.error().message(), text) << listing;
  }
}

// Members are destroyed in reverse order, so the environment goes before the repository whose
// directory holds the ssh record.
class TagsOnCommitOverSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto root = repo.root().path();
    // The script appends each of its arguments as a line to the file in `SSH_RECORD` and then runs
    // the remote command, so that a push really reaches the bare repository.
    testing::use_ssh_stand_in(environment, root,
                              std::string("printf '%s\\n' \"$@\" >> \"$SSH_RECORD\"\n") + testing::kRunRemoteCommand)
        .set("SSH_RECORD", (root / "record").string());
  }

  TaggedRepository repo;
  testing::ScopedEnvironment environment;
  testing::ScopedToolConfiguration tool_configuration_scope;
};

TEST_F(TagsOnCommitOverSsh, EachPushUrlIsAsked) {
  const auto second = repo.bare("second.git", {"a", "b"});
  repo.git({"remote", "set-url", "--add", "--push", "origin", repo.origin.string()});
  // The absolute path follows the host directly, which makes it the path that the remote command
  // receives.
  repo.git({"remote", "set-url", "--add", "--push", "origin", "ssh://git@example.test" + second.string()});
  const auto answer = repo.push(repo.query());
  EXPECT_EQ(answer["pushedTags"], 1);
  const auto record = testing::read_file(repo.root().path() / "record");
  // `git-upload-pack` is the question about the tags and `git-receive-pack` the push itself; both
  // must name this URL's repository. Asking origin alone would have found nothing missing.
  EXPECT_NE(record.find("git-upload-pack '" + second.string() + "'"), std::string::npos) << record;
  EXPECT_NE(record.find("git-receive-pack '" + second.string() + "'"), std::string::npos) << record;
  EXPECT_EQ(trimmed(repo.git_in(second, {"rev-parse", "refs/tags/c"})), repo.first);
}

}  // namespace
}  // namespace quorvanta::remote_actions
