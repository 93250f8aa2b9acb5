// Every branch's ahead and behind counted in one walk, against Git's own
// counts: on a history whose dates run backwards (where the old walk per
// branch and Git's "<a>..<b>" ranges both stop early) with no commit-graph,
// a single graph file, a split chain and a graph missing the newest commits;
// and the whole listing on the merge-heavy benchmark project.

#include <gtest/gtest.h>

#include <functional>

#include "git_library/git_library.hpp"
#include "references/backward_dates_history.hpp"
#include "references/branch_counts.hpp"
#include "references/collect_references.hpp"
#include "references/library_references.hpp"
#include "references/remote_tag_waiting.hpp"
#include "repository/inspection.hpp"
#include "repository/kept_references.hpp"
#include "support/counted_git.hpp"
#include "support/json.hpp"
#include "support/merge_heavy_project.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta {
namespace {

using testing::GitFixture;

struct GraphShape {
  std::string name;
  std::function<void(const GitFixture&)> prepare;
};

void write_graph(const GitFixture& repo) { repo.git({"commit-graph", "write", "--reachable"}); }

// Newer commits on both sides of several pairs, dated before everything else.
void add_commits_outside_the_graph(const GitFixture& repo) {
  for (const std::string branch : {"up1", "b2", "up4", "b5"}) {
    testing::append_commits(repo, branch, 3, 1'600'000'000);
  }
}

const GraphShape kShapes[] = {
    {"NoGraph", [](const GitFixture&) {}},
    {"SingleFile", write_graph},
    {"NewestCommitsOutsideTheGraph",
     [](const GitFixture& repo) {
       write_graph(repo);
       add_commits_outside_the_graph(repo);
     }},
    {"SplitChain",
     [](const GitFixture& repo) {
       repo.git({"commit-graph", "write", "--reachable", "--split=no-merge"});
       add_commits_outside_the_graph(repo);
       repo.git({"commit-graph", "write", "--reachable", "--split=no-merge"});
       const auto chain = repo.path() / ".git/objects/info/commit-graphs/commit-graph-chain";
       ASSERT_EQ(testing::read_file(chain).size(), 2u * 41u);  // two layers
     }},
};

void PrintTo(const GraphShape& shape, std::ostream* out) { *out << shape.name; }

class BranchCountsInOneWalk : public ::testing::TestWithParam<GraphShape> {};

std::uint32_t number(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text)); }

TEST_P(BranchCountsInOneWalk, EqualGitsSymmetricCountsWhereDatesRunBackwards) {
  testing::ScopedEnvironment environment;
  environment.unset_git_variables();
  GitFixture repo;
  testing::write_backward_dates_history(repo);
  GetParam().prepare(repo);
  const auto id = [&](const std::string& branch) {
    return repo.git({"rev-parse", "refs/heads/" + branch}).substr(0, 40);
  };
  // Each pair both ways round, all counted together.
  std::vector<references::library::CountedPair> pairs;
  for (const auto& [branch, upstream] : testing::backward_dates_pairs()) {
    pairs.push_back({id(branch), id(upstream)});
    pairs.push_back({id(upstream), id(branch)});
  }
  auto repository = git_library::open_for_reading(repo.path());
  ASSERT_TRUE(repository) << repository.error().message();
  const auto counts = references::library::count_pairs(repository->get(), pairs);
  ASSERT_TRUE(counts) << counts.error().message();
  ASSERT_EQ(counts->size(), pairs.size());

  for (std::size_t index = 0; index < pairs.size(); ++index) {
    const auto& [local, upstream] = pairs[index];
    const std::string both_sides = local + "..." + upstream;
    SCOPED_TRACE(both_sides);
    const auto sides = repo.git({"rev-list", "--left-right", "--count", both_sides, "--"});
    const auto tab = sides.find('\t');
    const auto first_parents =
        repo.git({"rev-list", "--first-parent", "--left-only", "--count", both_sides, "--"});
    EXPECT_EQ((*counts)[index].first, number(first_parents));
    EXPECT_EQ((*counts)[index].second, number(sides.substr(tab + 1)));
    // Only b5 and up3 merge, so elsewhere every commit is a first parent;
    // b5's merge hides the old side line from its first-parent count.
    if (local == id("b5")) {
      EXPECT_LT((*counts)[index].first, number(sides.substr(0, tab)));
    } else if (local != id("up3")) {
      EXPECT_EQ((*counts)[index].first, number(sides.substr(0, tab)));
    }
  }
  // The dates mislead Git's "<a>..<b>" here (b1 is one commit ahead).
  EXPECT_EQ(repo.git({"rev-list", "--count", "--first-parent", id("up1") + ".." + id("b1"), "--"}), "31\n");
}

INSTANTIATE_TEST_SUITE_P(GraphShapes, BranchCountsInOneWalk, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.name; });

std::string listing_text(const std::expected<std::vector<references::RepositoryReference>,
                                             repository::RepositoryError>& listing) {
  if (!listing) return "error: " + listing.error().message();
  return Json(*listing).dump();
}

TEST(BranchCountsInOneWalk, TheMergeHeavyProjectsListingEqualsTheCommandLines) {
  testing::ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  testing::TempDirectory directory;
  const auto project = directory.path() / "merge-heavy";
  const auto built = testing::build_merge_heavy_project(project, 1500);
  ASSERT_TRUE(built) << built.error();

  ASSERT_TRUE(references::collect_cli_references(project));
  ASSERT_TRUE(testing::wait_for_remote_tag_refresh(project));
  const auto library = references::library::collect(project);
  ASSERT_TRUE(library) << library.error().message();
  // The same through the references an opening read and kept.
  testing::settle(project);
  const auto summary = repository::open_repository(project);
  ASSERT_TRUE(summary) << summary.error().message();
  ASSERT_NE(repository::kept_references::reuse(summary->git_common_directory), nullptr);
  const auto after_opening = references::library::collect(project);
  ASSERT_TRUE(after_opening) << after_opening.error().message();
  testing::ScopedEnvironment command_line;
  command_line.set("QUORVANTA_READ_BACKEND", "cli");
  const auto expected = references::collect_references(project);
  ASSERT_TRUE(expected) << expected.error().message();
  EXPECT_EQ(listing_text(library), listing_text(expected));
  EXPECT_EQ(listing_text(after_opening), listing_text(expected));
  // The ten diverged branches are counted, not left at zero.
  std::size_t diverged = 0;
  for (const auto& reference : *library) {
    if (reference.ahead == 3 && reference.behind == 2) ++diverged;
  }
  EXPECT_EQ(diverged, 10u);
}

}  // namespace
}  // namespace quorvanta
