/*
 * Turns the error output of `gh` into a fixed message by searching it for known phrases. The bytes
 * are shortened, decoded and lower-cased, then tried against a table of rules from the top, and
 * the first rule with a phrase in the text gives the message. Workflow failures try their own
 * table first and then borrow from the query table.
 */
#include "hosting/failure_messages.hpp"

#include <algorithm>
#include <initializer_list>

#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::size_t kClassifiedBytes = 16'384;

// A message and the phrases that choose it, one being enough. The phrases must be in lower case,
// since the text they are looked up in has been lower-cased.
struct Rule {
  std::initializer_list<std::string_view> clues;
  std::string_view message;
};

bool mentions_any(std::string_view text, std::initializer_list<std::string_view> clues) {
  return std::any_of(clues.begin(), clues.end(),
                     [&](std::string_view clue) { return text.find(clue) != std::string_view::npos; });
}

// Order decides between rules that both match. "graphql" stands last because the errors of an
// answer are passed in with the prefix "GraphQL: ", and higher up it would hide the closer
// reasons: "graphql: resource not accessible" has to reach the access rule.
const Rule kGraphqlRules[] = {
    {{"to get started with github cli", "not logged into any"}, kGhNotSignedIn},
    {{"bad credentials", "http 401", "authentication failed", "requires authentication"},
     "GitHub authentication was rejected. Sign in again with `gh auth login -h github.com`."},
    {{"rate limit", "http 429", "secondary rate"},
     "GitHub rate limit reached. Retry after the limit resets."},
    {{"error connecting", "check your internet connection", "could not resolve",
      "connection refused", "no such host", "dial tcp"},
     kGhUnreachable},
    {{"saml", "sso", "http 403", "resource not accessible"},
     "GitHub denied access. Check GitHub CLI access to the organization and its SSO "
     "authorization."},
    {{"graphql"},
     "GitHub rejected the pull request query. Check GitHub CLI compatibility in Settings > "
     "Tools."},
};
constexpr std::string_view kGraphqlFallback =
    "GitHub CLI could not complete the pull request query. Check `gh auth status` and retry.";

const Rule kWorkflowRules[] = {
    {{"to get started with github cli", "not logged into any"}, kGhNotSignedIn},
    {{"unknown flag", "unknown shorthand flag", "unknown command"},
     "This GitHub CLI installation does not support the workflow command used by Quorvanta. "
     "Update gh and retry."},
    {{"http 422", "workflow_dispatch"},
     "GitHub rejected this run. Check that the workflow supports manual runs, the branch exists, "
     "and all required inputs are valid."},
    {{"http 409"}, "GitHub could not cancel the run. It may already have finished."},
    {{"http 404"},
     "GitHub could not find this workflow or branch. Check repository access and the selected "
     "ref."},
    {{"http 403"},
     "GitHub denied workflow access. Check Actions write permission, organization policy, and SSO "
     "authorization."},
};
constexpr std::string_view kWorkflowFallback =
    "GitHub CLI could not complete the workflow request. Check sign-in and access, then retry.";

template <std::size_t N>
std::string_view first_match(std::string_view text, const Rule (&rules)[N],
                             std::string_view fallback) {
  for (const auto& rule : rules) {
    if (mentions_any(text, rule.clues)) return rule.message;
  }
  return fallback;
}

}  // namespace

std::string prepared_error_text(std::string_view error_bytes) {
  // A cut in the middle of a character leaves a partial sequence, which the lossy decoding
  // replaces instead of failing.
  std::string text = support::utf8::decode_lossy(error_bytes.substr(0, kClassifiedBytes));
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

std::string classify_gh_graphql_failure(std::string_view error_bytes) {
  return std::string(first_match(prepared_error_text(error_bytes), kGraphqlRules, kGraphqlFallback));
}

std::string classify_gh_workflow_failure(std::string_view error_bytes) {
  const std::string text = prepared_error_text(error_bytes);
  for (const auto& rule : kWorkflowRules) {
    if (mentions_any(text, rule.clues)) return std::string(rule.message);
  }
  const std::string_view query_message = first_match(text, kGraphqlRules, kGraphqlFallback);
  // Recognises by its wording both the "graphql" rule's message and the query fallback, which
  // would not fit a workflow. Rewording either one breaks this test; other messages, such as the
  // rate limit one, pass through.
  if (query_message.find("pull request query") != std::string_view::npos) {
    return std::string(kWorkflowFallback);
  }
  return std::string(query_message);
}

}  // namespace quorvanta::hosting
