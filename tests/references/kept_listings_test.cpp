#include "references/kept_listings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvanta::references {
namespace {

KeptListing listing_of_tags(int count) {
  KeptListing listing;
  for (int index = 0; index < count; ++index) {
    RepositoryReference tag;
    tag.full_name = "refs/tags/release-" + std::to_string(index);
    tag.display_name = tag.full_name.substr(10);
    tag.kind = ReferenceKind::Tag;
    tag.target = std::string(40, 'a');
    listing.references.push_back(std::move(tag));
  }
  return listing;
}

// Past the byte bound the listing used longest ago goes, though the count
// bound has room; one larger than the whole bound is not kept and pushes
// nothing out.
TEST(KeptListings, TheByteBoundLetsTheOldestGo) {
  const std::size_t one = std::string("a").size() + listing_of_tags(100).bytes();
  const std::size_t limit = 2 * one + one / 2;
  KeptListings kept(8, limit);
  kept.keep("a", listing_of_tags(100));
  kept.keep("b", listing_of_tags(100));
  ASSERT_TRUE(kept.holds("a") && kept.holds("b"));
  ASSERT_TRUE(kept.find("a", {}));  // now "b" is the one used longest ago

  kept.keep("c", listing_of_tags(100));
  EXPECT_TRUE(kept.holds("a"));
  EXPECT_FALSE(kept.holds("b"));
  EXPECT_TRUE(kept.holds("c"));
  EXPECT_LE(kept.bytes(), limit);

  kept.keep("d", listing_of_tags(300));
  EXPECT_FALSE(kept.holds("d"));
  EXPECT_TRUE(kept.holds("a") && kept.holds("c"));
  EXPECT_EQ(kept.bytes(), 2 * one);
}

}  // namespace
}  // namespace quorvanta::references
