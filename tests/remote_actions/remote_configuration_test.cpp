// Adding, changing and removing remotes.

#include <gtest/gtest.h>

#include <chrono>

#include "references/remote_tags.hpp"
#include "remote_actions/remote_repository.hpp"

namespace quorvanta::remote_actions {
namespace {

using namespace std::chrono_literals;
using testing::RemoteRepository;

std::string config(const RemoteRepository& repo, const std::string& key) {
  try {
    return repo.git({"config", "--local", "--get-all", key});
  } catch (const std::runtime_error&) {
    return "<unset>";
  }
}

TEST(RemoteConfiguration, AddsWithTrimmedValuesAndASeparatePushUrlOnlyWhenItDiffers) {
  RemoteRepository repo;
  const auto added = repo.ok("add_remote", {{"name", " \u00a0upstream\u3000"},
                                            {"fetchUrl", "  /srv/a.git "},
                                            {"pushUrl", "/srv/a.git"}});
  EXPECT_EQ(config(repo, "remote.upstream.url"), "/srv/a.git\n");
  EXPECT_EQ(config(repo, "remote.upstream.pushurl"), "<unset>");
  EXPECT_EQ(added["repository"]["remotes"][1]["name"], "upstream");
  EXPECT_EQ(repo.logged(), (std::vector<std::string>{"git remote add -- upstream /srv/a.git"}));

  repo.ok("add_remote", {{"name", "mirror"}, {"fetchUrl", "/srv/m.git"}, {"pushUrl", "/srv/p.git"}});
  EXPECT_EQ(config(repo, "remote.mirror.pushurl"), "/srv/p.git\n");
  EXPECT_EQ(repo.refused("add_remote", {{"name", "mirror"}, {"fetchUrl", "/x"}}),
            "remote `mirror` already exists");
}

TEST(RemoteConfiguration, RefusesBadNamesAndUrlsBeforeAnyGitRun) {
  RemoteRepository repo;
  struct Case {
    Json arguments;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{{"name", " \t"}, {"fetchUrl", "/x"}}, "remote name is required"},
      {{{"name", "-x"}, {"fetchUrl", "/x"}}, "invalid remote name `-x`"},
      {{{"name", "a b"}, {"fetchUrl", "/x"}}, "invalid remote name `a b`"},
      {{{"name", "a\tb"}, {"fetchUrl", "/x"}}, "invalid remote name `a\tb`"},
      {{{"name", "a..b"}, {"fetchUrl", "/x"}}, "invalid remote name `a..b`"},
      {{{"name", "fresh"}, {"fetchUrl", "  "}}, "fetch URL is required"},
      {{{"name", "fresh"}, {"fetchUrl", "/x"}, {"pushUrl", ""}}, "push URL is required"},
  };
  const auto before = repo.state();
  for (const auto& test : cases) {
    EXPECT_EQ(repo.refused("add_remote", test.arguments), test.refusal)
        << test.arguments.dump();
  }
  EXPECT_EQ(repo.refused("update_remote", {{"currentName", " gone "}, {"name", "gone"}, {"fetchUrl", "/x"}}),
            "remote `gone` is not configured");
  EXPECT_EQ(repo.refused("remove_remote", {{"name", "gone"}}),
            "remote `gone` is not configured");
  EXPECT_TRUE(repo.logged().empty());
  EXPECT_EQ(repo.state(), before);
}

TEST(RemoteConfiguration, UpdatesNameAndUrlsAndRemovesPushUrlsTakenLiterally) {
  RemoteRepository repo;
  repo.git({"remote", "add", "second", "/srv/second.git"});
  EXPECT_EQ(repo.refused("update_remote",
                         {{"currentName", "origin"}, {"name", "second"}, {"fetchUrl", "/x"}}),
            "remote `second` already exists");

  // A push URL that a pattern would not match: "?" and "+" are literal here.
  const std::string odd = "https://h/a?b+c";
  repo.ok("update_remote", {{"currentName", "origin"},
                            {"name", "origin"},
                            {"fetchUrl", repo.origin.string()},
                            {"pushUrl", odd}});
  EXPECT_EQ(config(repo, "remote.origin.pushurl"), odd + "\n");
  repo.git({"config", "--add", "remote.origin.pushurl", "/srv/second-push.git"});

  const auto updated = repo.ok("update_remote", {{"currentName", "origin"},
                                                 {"name", "upstream"},
                                                 {"fetchUrl", "/srv/new.git"},
                                                 {"pushUrl", nullptr}});
  EXPECT_EQ(config(repo, "remote.upstream.url"), "/srv/new.git\n");
  EXPECT_EQ(config(repo, "remote.upstream.pushurl"), "<unset>");
  EXPECT_EQ(config(repo, "remote.origin.url"), "<unset>");
  EXPECT_EQ(config(repo, "branch.main.remote"), "upstream\n");
  const auto commands = repo.logged();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[2], "git remote rename -- origin upstream");
  EXPECT_EQ(commands[3], "git remote set-url -- upstream /srv/new.git");
  EXPECT_EQ(commands[4], "git config --local --unset-all remote.upstream.pushurl");
  EXPECT_EQ(updated["repository"]["remotes"][1]["name"], "upstream");
}

TEST(RemoteConfiguration, RemovingARemoteMarksTheRemoteTagsForRefresh) {
  RemoteRepository repo;
  auto cache = references::remote_tag_cache();
  const auto key = references::remote_tag_cache_key(repo.path()).native();
  (*cache->lock())[key] = references::RemoteTagCacheEntry{{}, nullptr, std::chrono::steady_clock::now()};
  const auto fresh = [&] {
    return cache->lock()->at(key).refreshed_at > std::chrono::steady_clock::now() - 590s;
  };
  repo.ok("add_remote", {{"name", "second"}, {"fetchUrl", "/x"}});
  repo.ok("update_remote", {{"currentName", "second"}, {"name", "second"}, {"fetchUrl", "/y"}});
  EXPECT_TRUE(fresh());
  repo.ok("remove_remote", {{"name", " second "}});
  EXPECT_FALSE(fresh());
  EXPECT_EQ(config(repo, "remote.second.url"), "<unset>");
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");
}

TEST(RemoteConfiguration, BareRefusedOperationInProgressAccepted) {
  RemoteRepository repo;
  repo.make_conflict();
  repo.ok("add_remote", {{"name", "second"}, {"fetchUrl", "/x"}});
  // Syncing is what an operation in progress stops.
  EXPECT_EQ(repo.refused("plan_pull"),
            "finish or abort the current Git operation before syncing");

  testing::TestApp app;
  for (const auto* command : {"add_remote", "remove_remote"}) {
    const auto bare = app.call(command, {{"path", repo.origin.string()},
                                         {"name", "origin"},
                                         {"fetchUrl", "/y"}});
    ASSERT_FALSE(bare) << command;
    EXPECT_EQ(bare.error(), "bare repositories do not support remote management");
  }
  const auto bare_pull = app.call("plan_pull", {{"path", repo.origin.string()}});
  ASSERT_FALSE(bare_pull);
  EXPECT_EQ(bare_pull.error(), "bare repositories do not support pull or push actions");
}

TEST(RemoteConfiguration, TheSavedLogHidesCredentialsInUrls) {
  RemoteRepository repo;
  repo.ok("add_remote", {{"name", "hosted"}, {"fetchUrl", "https://user:token@host/r"}});
  const auto saved = testing::read_file(repo.root().path() / "git-operation-log.json");
  EXPECT_NE(saved.find("git remote add -- hosted https://***@host/r"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("token"), std::string::npos);
}

}  // namespace
}  // namespace quorvanta::remote_actions
