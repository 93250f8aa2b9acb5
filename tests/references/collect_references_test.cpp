/*
 * Builds real Git repositories in temporary directories and checks what the reference listing and
 * its filter query report about them. Listing sets up one history whose branches, remote branch
 * and tags cover the different shapes of a reference, and keeps the object ids so that the tests
 * can compare against them. Collecting also sets off a background refresh of the tags the remotes
 * hold, so a test that looks at remote names collects once, waits for that refresh and collects
 * again. The query tests go through the same collection and compare the answer as Json, while the
 * last test compares the combined raw listing with one Git run for each namespace.
 */
#include <gtest/gtest.h>

#include "references/app_handle_slot.hpp"
#include "references/collect_references.hpp"
#include "references/git_output.hpp"
#include "references/listed_references.hpp"
#include "references/query_references.hpp"
#include "references/reference_records.hpp"
#include "references/remote_tag_waiting.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/test_app.hpp"

namespace quorvanta::references {
namespace {

using quorvanta::testing::GitFixture;
using quorvanta::testing::trimmed;
using quorvanta::testing::wait_for_remote_tag_refresh;
using quorvanta::testing::write_file;

// A repository with a bare remote "origin":
//   origin/main  = umerge: merge of u1 and us (both on base)
//   main         = merge of m1 and s1 (both on base), tracking origin/main
//   level        = umerge, tracking origin/main
//   gone         tracks origin/gone, which does not exist
//   odd          a commit whose author header holds a line feed
//   tags: annotated v1 on base (tagger Tess), lightweight light on m1, tree
//   tag on base's tree; origin/HEAD is a symbolic reference.
struct Listing {
  GitFixture repo;
  // Initialised from repo, so it has to stay declared after it.
  std::filesystem::path origin = repo.root() / "origin.git";
  // Object ids as Git prints them, without the line feed, so they compare directly with a
  // listing's targets. tree belongs to the merge at main's tip; the tree tag names base's tree
  // instead.
  std::string base, m1, s1, main, u1, us, umerge, tag_object, odd, tree;

  std::string rev(const std::string& name) { return trimmed(repo.git({"rev-parse", name})); }

  Listing() {
    repo.git({"init", "-q", "--bare", origin.string()});
    base = repo.commit("base", {{"a.txt", "1\n"}});
    repo.git({"remote", "add", "origin", origin.string()});
    repo.git({"checkout", "-q", "-b", "us-side"});
    us = repo.commit("upstream side", {{"us.txt", "u\n"}});
    // Starting from base rather than from us-side makes the two lines diverge, so the merge below
    // brings in one commit from each side.
    repo.git({"checkout", "-q", "-b", "upstream-work", base});
    u1 = repo.commit("upstream one", {{"u1.txt", "u\n"}});
    repo.git({"merge", "-q", "--no-ff", "-m", "upstream merge", "us-side"});
    umerge = rev("HEAD");
    // Pushed under another name, so origin's main moves on while the local main stays at base and
    // can diverge from it.
    repo.git({"push", "-q", "origin", "upstream-work:main"});
    repo.git({"fetch", "-q", "origin"});
    // Needs refs/remotes/origin/main to exist, hence after the push and fetch. It creates
    // refs/remotes/origin/HEAD, which the listing is expected to leave out.
    repo.git({"remote", "set-head", "origin", "main"});

    repo.git({"checkout", "-q", "main"});
    m1 = repo.commit("main one", {{"m1.txt", "m\n"}});
    repo.git({"checkout", "-q", "-b", "side", base});
    s1 = repo.commit("side one", {{"s1.txt", "s\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    main = rev("HEAD");
    repo.git({"branch", "-q", "-u", "origin/main", "main"});
    repo.git({"branch", "-q", "level", umerge});
    repo.git({"branch", "-q", "-u", "origin/main", "level"});
    repo.git({"branch", "-q", "gone", base});
    // The upstream is written straight into the configuration because `git branch -u` refuses one
    // that does not exist.
    repo.git({"config", "branch.gone.remote", "origin"});
    repo.git({"config", "branch.gone.merge", "refs/heads/gone"});
    // Leaves only the four branches the tests expect. -D is needed because upstream-work is not
    // merged into main; the commits stay reachable through main and origin/main.
    repo.git({"branch", "-q", "-D", "us-side", "upstream-work", "side"});

    tree = rev("HEAD^{tree}");
    // The commit is written by hand because Git's own commit command would not put a line feed
    // inside an email address.
    write_file(repo.root() / "odd-commit",
                        "tree " + tree + "\nauthor Line Feed <line\n@example.com> 1700000200 +0000\n" +
                            "committer C <c@example.com> 1700000200 +0000\n\nodd\n");
    // --literally skips the format check, which would reject the broken author line.
    odd = trimmed(repo.git({"hash-object", "-t", "commit", "-w", "--literally",
                            (repo.root() / "odd-commit").string()}));
    repo.git({"update-ref", "refs/heads/odd", odd});

    // Writing the tag object directly fixes the tagger and the time, both different from those of
    // the commits, so a test can tell which of the two a value was read from.
    write_file(repo.root() / "tag-object",
                        "object " + base + "\ntype commit\ntag v1\n" +
                            "tagger Tess Tagger <tess@example.com> 1700000500 +0000\n\nrelease\n");
    tag_object = trimmed(repo.git({"hash-object", "-t", "tag", "-w", (repo.root() / "tag-object").string()}));
    repo.git({"update-ref", "refs/tags/v1", tag_object});
    repo.git({"tag", "light", m1});
    // The tag points at the tree itself, so there is neither a tag object nor a commit to take a
    // date or a name from.
    repo.git({"tag", "treetag", trimmed(repo.git({"rev-parse", base + "^{tree}"}))});
  }
};

// Returns a reference into list, so list must outlive the result. A missing name throws, which
// fails the test with that name instead of dereferencing the end.
const RepositoryReference& find(const std::vector<RepositoryReference>& list, std::string_view full_name) {
  const auto found = std::ranges::find(list, full_name, &RepositoryReference::full_name);
  if (found == list.end()) throw std::runtime_error("missing " + std::string(full_name));
  return *found;
}

TEST(CollectCliReferences, ListsBranchesRemoteBranchesAndTags) {
  Listing listing;
  const auto collected = collect_cli_references(listing.repo.path());
  ASSERT_TRUE(collected.has_value()) << collected.error().message();
  // The collected list was returned before this wait, so the refresh cannot alter the values
  // checked below.
  ASSERT_TRUE(wait_for_remote_tag_refresh(listing.repo.path()));

  std::vector<std::string> order;
  for (const auto& reference : *collected) order.push_back(reference.full_name);
  EXPECT_EQ(order, (std::vector<std::string>{"refs/heads/gone", "refs/heads/level", "refs/heads/main",
                                             "refs/heads/odd", "refs/remotes/origin/main",
                                             "refs/tags/light", "refs/tags/treetag", "refs/tags/v1"}));

  // Two first-parent commits ahead (the side branch's commit is not counted);
  // behind counts the upstream's merged side commit too.
  const auto& main = find(*collected, "refs/heads/main");
  // Ahead 2 is the merge and m1; behind 3 is umerge, u1 and us. Comparing the whole object also
  // catches a key that was added or dropped.
  EXPECT_EQ(Json(main), (Json{{"fullName", "refs/heads/main"},
                              {"displayName", "main"},
                              {"kind", "branch"},
                              {"target", listing.main},
                              {"peeledTarget", nullptr},
                              {"upstream", "origin/main"},
                              {"ahead", 2},
                              {"behind", 3},
                              {"local", true},
                              {"remoteNames", Json::array()},
                              {"tagCreatedAt", nullptr},
                              {"tagAuthorName", nullptr},
                              {"tagAuthorEmail", nullptr},
                              {"headAuthoredAt", 1704110400},
                              {"headAuthorName", "Quorvanta Test"},
                              {"headAuthorEmail", "test@example.com"}}));
  // level sits on the same commit as origin/main, so both counts are zero.
  const auto& level = find(*collected, "refs/heads/level");
  EXPECT_EQ(std::pair(level.ahead, level.behind), std::pair(0u, 0u));
  // The upstream's name comes from the configuration even though no such reference exists. With
  // nothing to count against, both counts stay zero, so the counts alone do not tell this branch
  // from one that is level.
  const auto& gone = find(*collected, "refs/heads/gone");
  EXPECT_EQ(gone.upstream, "origin/gone");
  EXPECT_EQ(std::pair(gone.ahead, gone.behind), std::pair(0u, 0u));

  // The line feed has to survive inside the email. A reader that took each line of Git's output as
  // one record would break this entry in two.
  const auto& odd = find(*collected, "refs/heads/odd");
  EXPECT_EQ(odd.target, listing.odd);
  EXPECT_EQ(odd.head_author_name, "Line Feed");
  EXPECT_EQ(odd.head_author_email, "line\n@example.com");
  EXPECT_EQ(odd.head_authored_at, 1700000200);

  const auto& remote = find(*collected, "refs/remotes/origin/main");
  EXPECT_EQ(remote.display_name, "origin/main");
  EXPECT_EQ(remote.kind, ReferenceKind::Remote);
  EXPECT_FALSE(remote.local);
  EXPECT_EQ(remote.target, listing.umerge);
  EXPECT_EQ(remote.upstream, std::nullopt);

  // An annotated tag has two ids: target is the tag object and peeled_target the commit it labels.
  // Date and author come from the tagger line, not from the commit.
  const auto& v1 = find(*collected, "refs/tags/v1");
  EXPECT_EQ(v1.target, listing.tag_object);
  EXPECT_EQ(v1.peeled_target, listing.base);
  EXPECT_EQ(v1.tag_created_at, 1700000500);
  EXPECT_EQ(v1.tag_author_name, "Tess Tagger");
  EXPECT_EQ(v1.tag_author_email, "tess@example.com");
  EXPECT_EQ(v1.head_authored_at, std::nullopt);

  // Without a tag object there is nothing to peel, and the commit itself supplies the date and the
  // name.
  const auto& light = find(*collected, "refs/tags/light");
  EXPECT_EQ(light.target, listing.m1);
  EXPECT_EQ(light.peeled_target, std::nullopt);
  EXPECT_EQ(light.tag_created_at, 1704110400);  // the commit's committer
  EXPECT_EQ(light.tag_author_name, "Quorvanta Test");

  const auto& tree_tag = find(*collected, "refs/tags/treetag");
  EXPECT_EQ(tree_tag.tag_created_at, std::nullopt);
  EXPECT_EQ(tree_tag.tag_author_name, std::nullopt);
}

TEST(CollectCliReferences, ShowsTheRemotesCarryingATagOnceTheCacheIsFresh) {
  // Declared before listing, so it is destroyed after it. The handle is set before the first
  // collection because the event checked at the end is sent by the refresh that collection starts.
  quorvanta::testing::TestApp app;
  set_app_handle(app.handle);
  Listing listing;
  listing.repo.git({"push", "-q", "origin", "v1", "light"});
  // origin's light is elsewhere
  listing.repo.git({"--git-dir=" + listing.origin.string(), "tag", "-f", "light", listing.base});

  const auto first = collect_cli_references(listing.repo.path());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(find(*first, "refs/tags/v1").remote_names.empty());  // nothing cached yet
  ASSERT_TRUE(wait_for_remote_tag_refresh(listing.repo.path()));

  // Reads what the finished refresh stored; the first call could only answer with empty remote
  // names.
  const auto second = collect_cli_references(listing.repo.path());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(find(*second, "refs/tags/v1").remote_names, (std::vector<std::string>{"origin"}));
  // origin does have a tag named light, but at base while the local one is at m1. An equal name is
  // not enough; the commits must agree too.
  EXPECT_TRUE(find(*second, "refs/tags/light").remote_names.empty());

  const auto events = app.events.events();
  // Two collections but one event: the second finds the cache fresh and announces nothing.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "repository-remote-tags-updated");
  EXPECT_EQ(events[0].second, Json(listing.repo.path().string()));
}

// A tag whose object is another tag labels the commit it peels to, and is
// compared with the remotes' tags at that commit.
TEST(CollectReferences, ATagOfATagIsPeeledToItsCommit) {
  GitFixture repo;
  const auto origin = repo.root() / "origin.git";
  repo.git({"init", "-q", "--bare", origin.string()});
  repo.git({"remote", "add", "origin", origin.string()});
  const auto commit = repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"tag", "-a", "-m", "inner", "inner"});
  // Gives the chain outer, inner, commit. Peeling only one step would stop at inner's tag object.
  repo.git({"tag", "-a", "-m", "outer", "outer", "inner"});
  repo.git({"push", "-q", "origin", "outer"});
  // This call is only there to start the refresh; the listing that gets checked is taken after it.
  ASSERT_TRUE(collect_cli_references(repo.path()));
  ASSERT_TRUE(wait_for_remote_tag_refresh(repo.path()));

  // The library reader leaves tags of tags to the command line.
  const auto command_line = collect_references(repo.path());
  ASSERT_TRUE(command_line);
  const auto& outer = find(*command_line, "refs/tags/outer");
  EXPECT_EQ(outer.peeled_target, commit);
  EXPECT_EQ(outer.remote_names, (std::vector<std::string>{"origin"}));
}

TEST(QueryRepositoryReferences, FiltersTheListAndReturnsTheParsedFilter) {
  Listing listing;
  const auto path = listing.repo.path();
  // Throws on a failed query, so the checks below can index the answer without testing it first.
  const auto answer = [&](const std::string& query) {
    auto response = query_repository_references_for_repository(path, query);
    if (!response) throw std::runtime_error(response.error().message());
    return Json(*response);
  };
  const std::vector<std::string> all_branches = {"gone", "level", "main", "odd"};

  const auto everything = answer("");
  ASSERT_TRUE(wait_for_remote_tag_refresh(path));
  EXPECT_EQ(everything["contractVersion"], 1);
  EXPECT_EQ(everything["query"], "");
  // Eight is four local branches, one remote branch and three tags.
  EXPECT_EQ(everything["totalReferences"], 8);
  EXPECT_EQ(everything["matchedReferences"], 8);
  EXPECT_EQ(everything["localBranchNames"], Json(all_branches));
  EXPECT_EQ(everything["parsedTerms"], Json::array());
  EXPECT_EQ(everything["diagnostics"], Json::array());
  std::vector<std::string> keys;
  for (const auto& item : everything.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"contractVersion", "query", "totalReferences", "matchedReferences",
                                            "localBranchNames", "references", "parsedTerms", "diagnostics"}));

  const auto names = [](const Json& response) {
    std::vector<std::string> result;
    for (const auto& reference : response["references"]) result.push_back(reference["displayName"]);
    return result;
  };
  // Only the branch filter becomes a term; the msg: filter and the loose word leave no trace in
  // parsedTerms. The anchored pattern still finds origin/main, so a remote branch is matched by
  // its name without the remote.
  const auto main_only = answer("branch:^main$ msg:ignored words");
  EXPECT_EQ(names(main_only), (std::vector<std::string>{"main", "origin/main"}));
  EXPECT_EQ(main_only["matchedReferences"], 2);
  EXPECT_EQ(main_only["totalReferences"], 8);
  // The branch names are those of the whole repository, not of the matches, so filtering does not
  // shorten them.
  EXPECT_EQ(main_only["localBranchNames"], Json(all_branches));
  EXPECT_EQ(main_only["parsedTerms"].size(), 1u);

  // Only branches without an upstream count as local-only.
  EXPECT_EQ(names(answer("at:local")), (std::vector<std::string>{"odd"}));
  // Both terms must hold: tag:* drops the branches, and the tags pass the negated term because
  // none was pushed to origin.
  EXPECT_EQ(names(answer("-at:origin tag:*")), (std::vector<std::string>{"light", "treetag", "v1"}));
  // The remote's name is matched without regard to case. gone counts through its configured
  // upstream although origin has no such branch; odd has no upstream and drops out.
  EXPECT_EQ(names(answer("at:ORIGIN")), (std::vector<std::string>{"gone", "level", "main", "origin/main"}));

  // An unfinished filter is not an error: the query succeeds, matches nothing and explains itself
  // in diagnostics.
  const auto broken = answer("branch:");
  EXPECT_EQ(broken["matchedReferences"], 0);
  EXPECT_EQ(broken["diagnostics"][0]["message"], "filters need a search term after `:`");
}

TEST(QueryRepositoryReferences, AnswersAnEmptyRepositoryWithEmptyLists) {
  // No commit is made, so HEAD names a branch that does not exist yet. That must give a successful
  // empty answer.
  GitFixture repo;
  const auto response = query_repository_references_for_repository(repo.path(), "");
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->total_references, 0u);
  EXPECT_EQ(response->matched_references, 0u);
  EXPECT_TRUE(response->references.empty());
  EXPECT_TRUE(response->local_branch_names.empty());
}

TEST(QueryRepositoryReferences, ReportsGitsErrorForANonRepository) {
  GitFixture repo;
  const auto response = query_repository_references_for_repository(repo.root() / "home", "");
  // Only the start of the message is compared, because Git's wording goes on after it.
  ASSERT_FALSE(response.has_value());
  EXPECT_TRUE(response.error().message().starts_with("Git failed: fatal: not a git repository"))
      << response.error().message();
}

TEST(ListedReferences, EachNamespaceIsWhatItsOwnRunGives) {
  Listing listing;
  // A tag of a tag, and a remote branch whose tip has a line feed in its author.
  listing.repo.git({"tag", "-a", "-m", "outer", "outer", "v1"});
  // Puts the commit with the broken author line into the remote namespace too, so that its output
  // must also keep a line feed within a record.
  listing.repo.git({"update-ref", "refs/remotes/origin/zz", listing.odd});
  const auto& path = listing.repo.path();

  const auto listed = listed_references(path);
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  // Runs Git for a single namespace; value() throws if that run fails. Its output is the reference
  // text that the combined listing must match byte for byte.
  const auto own_run = [&](const std::string& format, const char* name_space) {
    return git_output(path, {"for-each-ref", format, name_space}).value();
  };
  EXPECT_EQ(listed->local_branches, own_run(local_branch_format(), "refs/heads"));
  EXPECT_EQ(listed->remote_branches, own_run(remote_branch_format(), "refs/remotes"));
  EXPECT_EQ(listed->tags, own_run(tag_format(), "refs/tags"));
  // Guards against two outputs that agree only because both lack the entry.
  EXPECT_NE(listed->tags.find("refs/tags/outer"), std::string::npos);
  EXPECT_NE(listed->local_branches.find("refs/heads/gone"), std::string::npos);
}

}  // namespace
}  // namespace quorvanta::references
