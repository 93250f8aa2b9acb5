/*
 * Checks that reference_labels turns a flat list of references into lists of labels by commit id,
 * with an annotated tag filed under the commit it peels to, and that the labels come out as the
 * expected JSON.
 */
#include <gtest/gtest.h>

#include "history/reference_labels.hpp"

namespace quorvanta::history {
namespace {

using references::RepositoryReference;

// Without `peeled` the reference points straight at its commit; with it, `target` is the tag
// object's id.
RepositoryReference reference(ReferenceKind kind, std::string name, std::string target,
                              std::optional<std::string> peeled = std::nullopt) {
  RepositoryReference result;
  result.kind = kind;
  result.display_name = std::move(name);
  result.full_name = "refs/x/" + result.display_name;
  result.target = std::move(target);
  result.peeled_target = std::move(peeled);
  result.local = kind != ReferenceKind::Remote;
  return result;
}

TEST(ReferenceLabels, GroupByCommitInKindThenNameOrder) {
  auto zeta = reference(ReferenceKind::Branch, "zeta", "c1");
  zeta.upstream = "origin/zeta";
  zeta.ahead = 2;
  zeta.behind = 1;
  // Given out of order on purpose: the tag comes first and "zeta" before "Zeta", so keeping the
  // input order would fail.
  const auto labels = reference_labels({
      reference(ReferenceKind::Tag, "release-1", "tagobject", "c1"),
      reference(ReferenceKind::Remote, "origin/alpha", "c1"),
      zeta,
      reference(ReferenceKind::Branch, "Zeta", "c1"),
      reference(ReferenceKind::Tag, "light", "c2"),
  });

  ASSERT_EQ(labels.size(), 2u);
  EXPECT_FALSE(labels.contains("tagobject"));
  // Upper case sorts before lower case, hence "Zeta" ahead of "zeta".
  EXPECT_EQ(Json(labels.at("c1")), Json::parse(R"([
    {"kind":"branch","name":"Zeta","local":true,"remoteNames":[],"upstream":null,"ahead":0,"behind":0},
    {"kind":"branch","name":"zeta","local":true,"remoteNames":[],"upstream":"origin/zeta","ahead":2,"behind":1},
    {"kind":"remote","name":"origin/alpha","local":false,"remoteNames":[],"upstream":null,"ahead":0,"behind":0},
    {"kind":"tag","name":"release-1","local":true,"remoteNames":[],"upstream":null,"ahead":0,"behind":0}])"));
  EXPECT_EQ(labels.at("c2").size(), 1u);
}

}  // namespace
}  // namespace quorvanta::history
