#pragma once
// What the user reads when `gh` fails. Its standard error is never shown; it
// only chooses one of a few fixed messages that say what went wrong and what
// to do about it.

#include <string>
#include <string_view>

namespace quorvanta::hosting {

// gh's exit status when it has no signed-in account to ask GitHub with.
inline constexpr int kGhAuthenticationRequired = 4;
inline constexpr std::string_view kGhNotSignedIn =
    "GitHub CLI is not signed in. Sign in with `gh auth login`, then retry.";

inline constexpr std::string_view kGhUnreachable =
    "GitHub CLI cannot reach api.github.com. Check your network connection.";

// For a failed GraphQL query, or "GraphQL: " and the errors of an answer.
std::string classify_gh_graphql_failure(std::string_view error_bytes);

// For a failed workflow command (views, dispatches, reruns, cancellations).
std::string classify_gh_workflow_failure(std::string_view error_bytes);

// The standard error as the classifiers read it: its first 16,384 bytes,
// decoded with replacement characters, ASCII letters in lower case.
std::string prepared_error_text(std::string_view error_bytes);

}  // namespace quorvanta::hosting
