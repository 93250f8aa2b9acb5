/*
 * Feeds one table of branches, remote branches and a tag to reference_locations and checks the
 * entry it returns for each full name. The rows depend on each other: an upstream may name another
 * row, and remote rows can be grouped by branch name and commit, so changing one row can change
 * the expected result of several others. Two small builders fill in the rows.
 */
#include <gtest/gtest.h>

#include "references/reference_locations.hpp"

namespace quorvanta::references {
namespace {

// Leaves kind and local at the defaults of RepositoryReference. The full name is built first
// because name is moved from on the next line.
RepositoryReference branch(std::string name, std::string target, std::optional<std::string> upstream) {
  RepositoryReference reference;
  reference.full_name = "refs/heads/" + name;
  reference.display_name = std::move(name);
  reference.target = std::move(target);
  reference.upstream = std::move(upstream);
  return reference;
}

// An empty full_name means the usual refs/remotes/ prefix plus the name. The name has to be read
// here before it is moved into display_name.
RepositoryReference remote(std::string name, std::string target, std::string full_name = "") {
  RepositoryReference reference;
  reference.kind = ReferenceKind::Remote;
  reference.local = false;
  reference.full_name = full_name.empty() ? "refs/remotes/" + name : std::move(full_name);
  reference.display_name = std::move(name);
  reference.target = std::move(target);
  return reference;
}

TEST(ReferenceLocations, PlaceEachReferenceLocallyOrOnItsRemotes) {
  RepositoryReference tag;
  tag.kind = ReferenceKind::Tag;
  tag.full_name = "refs/tags/v1";
  tag.display_name = "v1";
  tag.target = "c1";

  const std::vector<RepositoryReference> references = {
      branch("main", "c1", "origin/main"),
      branch("alone", "c2", std::nullopt),
      branch("follows-local", "c2", "alone"),
      branch("follows-heads", "c2", "refs/heads/alone"),
      branch("gone", "c3", "Fork/gone"),
      branch("gone-full", "c3", "refs/remotes/Other/x/y"),
      branch("gone-flat", "c3", "flat"),
      remote("origin/main", "c1"),
      remote("Mirror/main", "c1"),    // same branch at the same commit on another remote
      remote("mirror2/main", "c9"),   // same branch name, other commit
      remote("origin/feature/x", "c4"),
      remote("odd", "c5", "refs/remotes/odd"),
      tag,
  };
  // The result is keyed by full name and has an entry even for references with an empty location,
  // hence the equal sizes.
  const auto locations = reference_locations(references);
  ASSERT_EQ(locations.size(), references.size());

  using Location = ReferenceLocation;
  // Mirror/main shares both the branch name and commit c1 with origin/main, so it joins the list
  // in lower case. mirror2/main sits at c9 and stays out.
  EXPECT_EQ(locations.at("refs/heads/main"), (Location{{"origin", "mirror"}, false, true, false}));
  EXPECT_EQ(locations.at("refs/heads/alone"), (Location{{}, true, false, false}));
  // An upstream that is itself a local branch, in short or full form, gives no remote, yet the
  // branch no longer counts as having no upstream the way alone does.
  EXPECT_EQ(locations.at("refs/heads/follows-local"), Location{});
  EXPECT_EQ(locations.at("refs/heads/follows-heads"), Location{});
  // The upstream is not among the references, so the remote comes from its text: Fork/gone gives
  // fork, and refs/remotes/Other/x/y gives other. The upstream flat has no slash and names no
  // remote.
  EXPECT_EQ(locations.at("refs/heads/gone"), (Location{{"fork"}, false, true, false}));
  EXPECT_EQ(locations.at("refs/heads/gone-full"), (Location{{"other"}, false, true, false}));
  EXPECT_EQ(locations.at("refs/heads/gone-flat"), Location{});
  // Tracked by main through origin/main, so neither is remote-only.
  EXPECT_EQ(locations.at("refs/remotes/origin/main"), (Location{{"origin", "mirror"}, false, true, false}));
  EXPECT_EQ(locations.at("refs/remotes/Mirror/main"), (Location{{"origin", "mirror"}, false, true, false}));
  EXPECT_EQ(locations.at("refs/remotes/mirror2/main"), (Location{{"mirror2"}, false, true, true}));
  // Only the part before the first slash is the remote; feature/x remains the branch name.
  EXPECT_EQ(locations.at("refs/remotes/origin/feature/x"), (Location{{"origin"}, false, true, true}));
  EXPECT_EQ(locations.at("refs/remotes/odd"), Location{});
  EXPECT_EQ(locations.at("refs/tags/v1"), Location{});
}

}  // namespace
}  // namespace quorvanta::references
