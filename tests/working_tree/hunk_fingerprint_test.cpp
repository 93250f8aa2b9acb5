/*
 * Checks the two steps behind acting on a single hunk: computing a fingerprint from a hunk's
 * lines, and cutting one hunk out of a diff's text. Fingerprints are compared with vectors from a
 * JSON file, while the hash and the base 36 digits under them are checked alone against fixed
 * values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/build_paths.hpp"
#include "commit_details/patch_lines.hpp"
#include "support/json.hpp"
#include "patch_repository.hpp"
#include "working_tree/hunk_fingerprint.hpp"
#include "working_tree/hunk_staging.hpp"

namespace quorvanta::working_tree::patch {
namespace {

// The vectors the interface's tests read too.
Json fingerprint_vectors() {
  const auto file = testing::test_data_directory() / "hunk_fingerprint_vectors.json";
  return support::json::parse_strict(testing::read_file(file)).value();
}

TEST(HunkFingerprint, SharedVectors) {
  const auto vectors = fingerprint_vectors();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_GE(vectors["cases"].size(), 2U);
  for (const auto& vector : vectors["cases"]) {
    const auto lines = testing::patch_lines(vector["lines"]);
    const auto fingerprint = patch_hunk_fingerprint(lines, vector["hunkIndex"]);
    // A null fingerprint in a vector means that the index selects no hunk and an error is
    // expected.
    if (vector["fingerprint"].is_null()) {
      ASSERT_FALSE(fingerprint) << vector["name"];
      EXPECT_EQ(fingerprint.error().message(), "selected hunk is no longer available");
    } else {
      ASSERT_TRUE(fingerprint) << vector["name"];
      EXPECT_EQ(*fingerprint, vector["fingerprint"]) << vector["name"];
    }
  }
}

TEST(HunkFingerprint, PublishedHashValues) {
  // With no byte to mix in, the hash is its starting value.
  EXPECT_EQ(fnv1a_32(""), 0x811c9dc5U);
  EXPECT_EQ(fnv1a_32("a"), 0xe40c292cU);
  EXPECT_EQ(fnv1a_32("foobar"), 0xbf9cf968U);
  EXPECT_EQ(base36(0), "0");
  EXPECT_EQ(base36(35), "z");
  EXPECT_EQ(base36(36), "10");
  // The largest 32-bit value takes seven digits, the longest text a hash can give.
  EXPECT_EQ(base36(0xffffffffU), "1z141z3");
}

TEST(SelectPatchHunk, HeaderAndOneHunkWithItsNoNewlineMark) {
  const std::string header =
      "diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n";
  const std::string first = "@@ -1 +1 @@\n-a\n+A\n";
  const std::string second = "@@ -5,2 +5,2 @@ ctx\n e\n-f\n\\ No newline at end of file\n+F\n\\ No newline at end of file\n";
  const auto diff = header + first + second;
  // Indexes start at 0. Each result repeats the file header, so it is a complete patch by itself,
  // and ends where the next hunk begins. The no-newline marks belong to the hunk they stand in.
  EXPECT_EQ(select_patch_hunk(diff, 0).value(), header + first);
  EXPECT_EQ(select_patch_hunk(diff, 1).value(), header + second);
  EXPECT_EQ(select_patch_hunk(diff, 2).error().message(),
            "selected hunk no longer exists");
  EXPECT_EQ(select_patch_hunk(header + "Binary files a/f and b/f differ\n", 0).error().message(),
            "selected file has no textual hunks");
}

}  // namespace
}  // namespace quorvanta::working_tree::patch
