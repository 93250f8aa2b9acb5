/*
 * Covers the reading of tags from remotes, from parsing ls-remote lines and tagger text up to
 * querying real repositories. The fixtures build a repository with local bare remotes, so no
 * network is needed, and a derived one adds a remote that never answers. The query tests compare
 * whole maps, including the order of remotes and the facts found in local objects, and the last
 * two show what a deadline does to one command and to the whole query.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "references/remote_tag_parsing.hpp"
#include "references/remote_tags.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/stand_in.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::references {
namespace {

using namespace std::chrono_literals;
using quorvanta::testing::GitFixture;
using quorvanta::testing::read_file;
using quorvanta::testing::trimmed;
using quorvanta::testing::write_file;
using quorvanta::testing::write_script;

TEST(ParseLsRemoteTags, KeepsObjectAndPeeledIdsPerTagName) {
  // A name ending in ^{} gives the peeled id and the plain name the object id, in either order.
  // Lines without a tab and names outside refs/tags/ are skipped, a carriage return is dropped,
  // and a repeated name keeps its last id. The empty tag name is kept like any other.
  const auto targets = parse_ls_remote_tags(
      "t1\trefs/tags/v1\r\nc1\trefs/tags/v1^{}\nno tab here\nh\trefs/heads/main\n"
      "x\trefs/tags/only-peeled^{}\nold\trefs/tags/twice\nnew\trefs/tags/twice\n"
      "odd\trefs/tags/^{}\nempty\trefs/tags/\n");
  const std::map<std::string, RemoteTagTarget> expected = {
      {"v1", {"t1", "c1"}},
      {"only-peeled", {std::nullopt, "x"}},
      {"twice", {"new", std::nullopt}},
      {"", {"empty", "odd"}},
  };
  EXPECT_EQ(targets, expected);
}

TEST(ParseTagger, ReadsNameAddressAndTime) {
  struct Case {
    std::string rest;
    std::optional<std::string> name, email;
    std::optional<std::int64_t> time;
  };
  // The last opening bracket starts the address, so Odd <a> stays part of the name. Without a
  // complete address nothing is read, not even the time, while a missing time leaves name and
  // address intact.
  const std::vector<Case> cases = {
      {"Tess Tagger <tess@example.com> 1700000500 +0100", "Tess Tagger", "tess@example.com", 1700000500},
      {"No Address 1700000500 +0000", std::nullopt, std::nullopt, std::nullopt},
      {" <anon@example.com> 42 +0000", std::nullopt, "anon@example.com", 42},
      {"Odd <a> <b@example.com>   -7", "Odd <a>", "b@example.com", -7},
      {"Late <l@example.com>", "Late", "l@example.com", std::nullopt},
      {"Open <never closed 5", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto metadata = parse_tagger(c.rest);
    EXPECT_EQ(metadata.author_name, c.name) << c.rest;
    EXPECT_EQ(metadata.author_email, c.email) << c.rest;
    EXPECT_EQ(metadata.created_at, c.time) << c.rest;
  }
}

// A repository with two local bare remotes, "origin" and "backup".
struct TwoRemotes {
  // Declared first because the two paths below are built from its root.
  GitFixture repo;
  std::filesystem::path origin = repo.root() / "origin.git";
  std::filesystem::path backup = repo.root() / "backup.git";
  std::string base, second;

  TwoRemotes() {
    repo.git({"init", "-q", "--bare", origin.string()});
    repo.git({"init", "-q", "--bare", backup.string()});
    base = repo.commit("base", {{"a.txt", "1\n"}});
    second = repo.commit("second", {{"a.txt", "2\n"}});
    repo.git({"remote", "add", "origin", origin.string()});
    repo.git({"remote", "add", "backup", backup.string()});
    // The tag object is written by hand to fix its tagger and time, which the expected metadata
    // repeats exactly.
    write_file(repo.root() / "tag-object", "object " + base + "\ntype commit\ntag v1\n" +
                                               "tagger Tess Tagger <tess@example.com> 1700000500 +0000\n\nv1\n");
    // The -w option stores the object and prints its id. The object alone is not a tag yet;
    // update-ref gives it the name v1.
    const auto tag = trimmed(repo.git({"hash-object", "-t", "tag", "-w", (repo.root() / "tag-object").string()}));
    repo.git({"update-ref", "refs/tags/v1", tag});
    repo.git({"tag", "light", second});
    // The remotes differ on purpose: origin receives only v1, backup also light.
    repo.git({"push", "-q", "origin", "v1"});
    repo.git({"push", "-q", "backup", "v1", "light"});
  }
};

TEST(QueryRemoteTags, ListsEachRemotesTagsWithLocalMetadata) {
  TwoRemotes remotes;
  const auto tags = query_remote_tags(remotes.repo.path());
  ASSERT_TRUE(tags.has_value());
  // `git remote` lists the remotes by name: backup before origin.
  const RemoteTagMap expected = {
      {"v1",
       {{"backup", remotes.base, 1700000500, "Tess Tagger", "tess@example.com"},
        {"origin", remotes.base, 1700000500, "Tess Tagger", "tess@example.com"}}},
      {"light", {{"backup", remotes.second, 1704110400, "Quorvanta Test", "test@example.com"}}},
  };
  EXPECT_EQ(*tags, expected);
}

TEST(QueryRemoteTags, LooksUpNoMetadataForARemoteWithMoreThanTwoHundredTags) {
  TwoRemotes remotes;
  std::string packed = "# pack-refs with: peeled fully-peeled sorted \n";
  for (int index = 0; index < 201; ++index) {
    // Starting at 1000 keeps the numbers at four digits, so their text order is also their numeric
    // order, as the sorted mark in the header promises. Writing the file directly avoids creating
    // 201 tags one by one.
    packed += remotes.base + " refs/tags/many-" + std::to_string(1000 + index) + "\n";
  }
  write_file(remotes.backup / "packed-refs", packed);

  const auto tags = query_remote_tags(remotes.repo.path());
  ASSERT_TRUE(tags.has_value());
  // The pushed tags v1 and light are still there beside the packed ones, which brings backup to
  // 203 tags.
  EXPECT_EQ(tags->size(), 201u + 2u);
  EXPECT_EQ(tags->at("many-1000").at(0), (RemoteTag{"backup", remotes.base}));
  // The other remote is under the limit and keeps its metadata.
  EXPECT_EQ(tags->at("v1").at(1).created_at, 1700000500);
  // The limit applies to a remote as a whole: backup loses the facts even for v1, whose tag object
  // is available locally.
  EXPECT_EQ(tags->at("v1").at(0).created_at, std::nullopt);
}


// Adds a third remote that hangs, for tests of the deadline. The base struct is built first, so
// its repository can be used here.
struct SlowRemote : TwoRemotes {
  std::filesystem::path pid_file = repo.root() / "grandchild.pid";

  SlowRemote() {
    // An upload-pack that never answers, with a child of its own. The user's
    // own configuration names it: the repository's is never run by a read
    // the program makes on its own.
    const auto script = repo.root() / "slow-upload-pack";
    // The script starts a sleeping child, records the child's process id and waits. Killing only
    // the script would leave that child running.
    write_script(script, "sleep 60 &\necho $! > '" + pid_file.string() + "'\nwait\n");
    // The address is the same as origin's, so the upload-pack setting is the only thing that makes
    // this remote slow.
    repo.git({"remote", "add", "slow", origin.string()});
    repo.git({"config", "--global", "remote.slow.uploadpack", script.string()});
  }
};

TEST(ReadRemoteTagCommand, KillsTheWholeProcessGroupAtTheDeadline) {
  SlowRemote remotes;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(read_remote_tag_command(remotes.repo.path(), "slow"), std::nullopt);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the command was given time to answer, the upper one that it was cut
  // off long before the 60 second sleep ended.
  EXPECT_GE(elapsed, 2s);
  EXPECT_LT(elapsed, 10s);

  // The file exists by now because the script writes it before it starts to wait.
  const auto pid = static_cast<pid_t>(std::stol(read_file(remotes.pid_file)));
  EXPECT_TRUE(quorvanta::testing::process_ends(pid)) << "the upload-pack's own child survived";

  // The same repository with the ordinary upload-pack answers in time, so the failure above came
  // from the deadline and not from the address.
  EXPECT_EQ(trimmed(*read_remote_tag_command(remotes.repo.path(), "origin")),
            trimmed(remotes.repo.git({"ls-remote", "--tags", "origin"})));
}

TEST(QueryRemoteTags, FailsWholeWhenOneRemoteFails) {
  SlowRemote remotes;
  // origin and backup would answer, but a partial map would look as if the tags of slow had been
  // deleted. An empty result instead lets the cache keep its old tags.
  EXPECT_EQ(query_remote_tags(remotes.repo.path()), std::nullopt);
}

}  // namespace
}  // namespace quorvanta::references
