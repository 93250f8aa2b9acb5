#include "hosting/response_fields.hpp"

#include <gtest/gtest.h>

#include "hosting/graphql_literal.hpp"
#include "hosting/provider_adapter.hpp"
#include "hosting/repository_slug.hpp"
#include "hosting/text_checks.hpp"

namespace quorvanta::hosting {
namespace {

TEST(HostingChecks, RepositorySlugs) {
  for (const char* slug : {"octo/hello", ".github/.github", "a-b.c_d/E.9-x", "o/..x", "0/0", "o/-r"}) {
    EXPECT_EQ(validate_repository_slug(slug), slug) << slug;
  }
  for (const char* slug : {"octo", "a/b/c", "/a", "a/", "/a/b", "a/b/", "./b", "a/..", "a b/c",
                           "a/b ", "å/b", "a+b/c", "a/~b", "", "-o/r"}) {
    EXPECT_EQ(validate_repository_slug(slug),
              std::unexpected(std::string("Unsupported GitHub repository mapping.")))
        << slug;
  }
}

TEST(HostingChecks, BranchAndTagNamesFollowGitsReferenceNameRules) {
  for (const char* name : {"main", "release/1.2", "feature-x_y", "v1.0", "a.b/c.d", "caf\u00e9",
                           "a@b", "{x}", "refs/heads/main"}) {
    EXPECT_TRUE(is_branch_or_tag_name(name)) << name;
  }
  for (const char* name : {"", "@", "-x", "--output=f", "/abs", "a/", "a.", ".hidden", "a/.b",
                           "a..b", "../outside", "a//b", "x@{1}", "a.lock", "a.lock/b", "a b",
                           "a\tb", "a\x7f", "a~1", "a^", "a:b", "a?", "a*", "a[b", "a\\b",
                           "a\xff"}) {
    EXPECT_FALSE(is_branch_or_tag_name(name)) << name;
  }
}

TEST(HostingChecks, ProviderIsComparedExactly) {
  EXPECT_TRUE(hosting_repository_adapter("github"));
  EXPECT_EQ(hosting_repository_adapter("gitlab").error(), "GitLab API access is not available yet.");
  for (const char* provider : {"GitHub", "github ", "GITLAB", ""}) {
    EXPECT_EQ(hosting_repository_adapter(provider).error(), "Unsupported hosting provider.")
        << provider;
  }
}

TEST(HostingChecks, FieldReaders) {
  const Json value = Json::parse(R"({"s": "text", "n": 7, "big": 18446744073709551615,
      "over": 18446744073709551616, "neg": -1, "frac": 1.0, "exp": 1e3, "nul": null,
      "t": true, "o": {}})");
  EXPECT_EQ(required_string(value, "s", "repository"), "text");
  EXPECT_EQ(required_u64(value, "n", "workflow"), 7u);
  EXPECT_EQ(required_u64(value, "big", "workflow"), 18446744073709551615u);
  for (const char* field : {"n", "nul", "missing", "o"}) {
    EXPECT_EQ(required_string(value, field, "repository"),
              std::unexpected("GitHub repository was missing " + std::string(field) + "."));
  }
  for (const char* field : {"over", "neg", "frac", "exp", "s", "t", "nul", "missing"}) {
    EXPECT_EQ(required_u64(value, field, "workflow run"),
              std::unexpected("GitHub workflow run was missing " + std::string(field) + "."));
  }
  EXPECT_EQ(required_string(Json::array({"s"}), "s", "repository"),
            std::unexpected(std::string("GitHub repository was missing s.")));
  EXPECT_EQ(optional_string(value, "s"), "text");
  EXPECT_EQ(optional_string(value, "nul"), std::nullopt);
  EXPECT_EQ(optional_string(value, "n"), std::nullopt);

  EXPECT_EQ(strict_optional_string(value, "s", "workflow job").value(), "text");
  EXPECT_EQ(strict_optional_string(value, "nul", "workflow job").value(), std::nullopt);
  EXPECT_EQ(strict_optional_string(value, "missing", "workflow job").value(), std::nullopt);
  EXPECT_EQ(strict_optional_string(value, "n", "workflow job").error(),
            "GitHub returned an unexpected workflow job n.");
}

TEST(HostingChecks, GraphqlStringLiterals) {
  EXPECT_EQ(graphql_string_literal("plain"), "\"plain\"");
  EXPECT_EQ(graphql_string_literal("\" } mutation { x"), "\"\\\" } mutation { x\"");
  EXPECT_EQ(graphql_string_literal("a\\b\nc\x01"), "\"a\\\\b\\nc\\u0001\"");
  EXPECT_EQ(graphql_string_literal("é😀"), "\"é😀\"");
  EXPECT_EQ(graphql_string_literal("\xc3"), std::nullopt);
}

}  // namespace
}  // namespace quorvanta::hosting
