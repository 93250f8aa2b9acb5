/*
 * Runs one GraphQL query through `gh`, parses the answer into the details, and records what the
 * outcome says about `gh`. The result goes back to the caller unchanged, whichever observation was
 * recorded. When no `gh` is found, the function returns before anything is run or recorded.
 */
#include "hosting/pr_details/query.hpp"

#include "hosting/gh_observation.hpp"
#include "hosting/pr_details/details_answer.hpp"
#include "process_environment/process_environment.hpp"

namespace quorvanta::hosting::pr_details {
namespace {

constexpr std::string_view kCapability = "gh_pr_details";
constexpr std::string_view kUnverifiedDetail =
    "Pull request details could not be verified; check access, network, or response "
    "compatibility.";

}  // namespace

std::expected<PrDetails, std::string> query_hosting_pr_details(std::string_view slug,
                                                               std::string_view head_sha,
                                                               std::uint64_t number,
                                                               const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  // The lambda joins a failed run and a refused answer into one result, so the observation is
  // chosen in a single place below.
  auto details = [&]() -> std::expected<PrDetails, std::string> {
    auto document =
        run_gh_graphql(*gh, details_query(slug, number, head_sha), limits.pr_details_deadline, limits);
    if (!document) return std::unexpected(document.error());
    return parse_details(*document, slug, number, head_sha);
  }();
  // The error's wording picks the state: "GitHub response was missing threads nodes." counts as
  // unsupported, so rewording a reader's message can change what is recorded.
  if (details) {
    record_gh_capability(
        *gh, kCapability, "supported",
        "Pull request summary, reviewed commit, reviewer, and thread fields passed validation.");
  } else if (message_mentions(details.error(), {"missing", "unexpected"})) {
    record_gh_capability(*gh, kCapability, "unsupported", kUnverifiedDetail);
  } else {
    record_gh_capability(*gh, kCapability, "unverified", kUnverifiedDetail);
  }
  return details;
}

}  // namespace quorvanta::hosting::pr_details
