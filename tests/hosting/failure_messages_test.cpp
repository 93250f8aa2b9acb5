/*
 * Pins down which sentence the two classifiers of failed GitHub CLI runs choose for a given error
 * text. Each row pairs a raw text with the exact sentence expected, and some rows carry several
 * clues at once to fix which one wins. Both classifiers share the sign-in and network sentences,
 * but each has its own fallback and its own words for refused access.
 */
#include "hosting/failure_messages.hpp"

#include <gtest/gtest.h>

namespace quorvanta::hosting {
namespace {

constexpr const char* kAuth =
    "GitHub authentication was rejected. Sign in again with `gh auth login -h github.com`.";
constexpr const char* kRate = "GitHub rate limit reached. Retry after the limit resets.";
constexpr const char* kNetwork = "GitHub CLI cannot reach api.github.com. Check your network connection.";
constexpr const char* kDenied =
    "GitHub denied access. Check GitHub CLI access to the organization and its SSO authorization.";
constexpr const char* kRejectedQuery =
    "GitHub rejected the pull request query. Check GitHub CLI compatibility in Settings > Tools.";
constexpr const char* kQueryFallback =
    "GitHub CLI could not complete the pull request query. Check `gh auth status` and retry.";
constexpr const char* kWorkflowFallback =
    "GitHub CLI could not complete the workflow request. Check sign-in and access, then retry.";

struct Case {
  std::string input;
  const char* expected;
};

TEST(GhFailureMessages, GraphqlClassifier) {
  // The capitals in the first two rows show that matching ignores case. The clue http 401 is eight
  // characters long, so after 16'376 filler characters it ends at 16'376 + 8 = 16'384 and still
  // counts, while after 16'384 it lies wholly outside the part that is examined.
  const Case cases[] = {
      {"HTTP 401: Bad Credentials", kAuth},
      {"error: REQUIRES AUTHENTICATION", kAuth},
      {"you have exceeded a secondary rate limit (HTTP 403)", kRate},  // rate limit comes first
      {"error connecting to api.github.com", kNetwork},
      {"dial tcp: lookup api.github.com", kNetwork},
      {"the association was refused", kDenied},  // "sso" inside a word
      {"Resource not accessible by integration", kDenied},
      {"GraphQL: Could not resolve to a Repository", kNetwork},  // "could not resolve" first
      {"GraphQL: Field 'x' doesn't exist on type 'Query'", kRejectedQuery},
      {"", kQueryFallback},
      {std::string(16'384, 'x') + "http 401", kQueryFallback},  // clue past the first 16 KiB
      {std::string(16'376, 'x') + "http 401", kAuth},          // clue ends at 16 KiB
      {"\xff\xfe HTTP 429", kRate},                              // invalid UTF-8 is replaced
  };
  for (const auto& c : cases) {
    // Only the first 80 bytes are printed on a mismatch, so the two 16 KiB rows do not flood the
    // output.
    EXPECT_EQ(classify_gh_graphql_failure(c.input), c.expected) << c.input.substr(0, 80);
  }
}

TEST(GhFailureMessages, WorkflowClassifier) {
  // The words about a resource that is not accessible give a sentence about Actions permission
  // here, where the GraphQL classifier speaks of organization access. A GraphQL prefix without a
  // known clue means nothing special to this classifier and ends at the fallback, as empty text
  // does.
  const Case cases[] = {
      {"unknown flag: --json",
       "This GitHub CLI installation does not support the workflow command used by Quorvanta. "
       "Update gh and retry."},
      {"HTTP 422: Workflow does not have 'workflow_dispatch' trigger",
       "GitHub rejected this run. Check that the workflow supports manual runs, the branch "
       "exists, and all required inputs are valid."},
      {"could not create workflow dispatch event: workflow_dispatch",
       "GitHub rejected this run. Check that the workflow supports manual runs, the branch "
       "exists, and all required inputs are valid."},
      {"HTTP 409: Cannot cancel a workflow run that is completed.",
       "GitHub could not cancel the run. It may already have finished."},
      {"HTTP 404: Not Found",
       "GitHub could not find this workflow or branch. Check repository access and the selected "
       "ref."},
      {"HTTP 403: Resource not accessible by integration",
       "GitHub denied workflow access. Check Actions write permission, organization policy, and "
       "SSO authorization."},
      {"error connecting to api.github.com", kNetwork},
      {"HTTP 401: Bad credentials", kAuth},
      {"GraphQL: something odd", kWorkflowFallback},
      {"", kWorkflowFallback},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_gh_workflow_failure(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace quorvanta::hosting
