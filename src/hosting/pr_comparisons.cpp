/*
 * Asks GitHub in one GraphQL query how far pull requests are behind their targets and how many
 * comments are unresolved. The query gives each request an alias made from its list index, and the
 * parser looks up the same index, so both must receive the same list in the same order. Throughout
 * the reading, a null from GitHub leaves a count empty, while an absent or malformed field fails
 * the whole answer. The final result also decides which capability state is recorded for `gh`.
 */
#include "hosting/pr_comparisons.hpp"

#include <fmt/format.h>

#include "hosting/detail/record_writing.hpp"
#include "hosting/gh_observation.hpp"
#include "hosting/graphql_literal.hpp"
#include "hosting/repository_slug.hpp"
#include "hosting/response_fields.hpp"
#include "hosting/text_checks.hpp"
#include "process_environment/process_environment.hpp"
#include "support/failure.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::size_t kRequestLimit = 25;
// Measured in bytes, not characters.
constexpr std::size_t kBranchLimit = 255;

using support::failure;

// A null ref or a null comparison means that GitHub gave no figure for this branch or head, so the
// count stays empty and the other rows survive.
std::expected<std::optional<std::uint64_t>, std::string> behind_by(const Json& part) {
  const Json* ref = member(part, "ref");
  if (ref == nullptr) return failure("GitHub comparison response was missing target ref.");
  if (ref->is_null()) return std::optional<std::uint64_t>();
  const Json* compare = member(*ref, "compare");
  if (compare == nullptr) return failure("GitHub comparison response was missing comparison.");
  if (compare->is_null()) return std::optional<std::uint64_t>();
  auto count = optional_u64(*compare, "behindBy");
  if (!count) return failure("GitHub comparison returned an unexpected behind count.");
  return count;
}

// Adds up the comments of unresolved threads. Threads with 3 comments unresolved, 5 resolved and 2
// unresolved give 5. Every comment in an unresolved thread counts, since resolution is a property
// of the thread.
std::expected<std::optional<std::uint64_t>, std::string> unresolved_comments(const Json& part) {
  const Json* pull = member(part, "pullRequest");
  if (pull == nullptr) return failure("GitHub comparison response was missing pull request.");
  if (pull->is_null()) return std::optional<std::uint64_t>();
  const Json* threads = member(*pull, "reviewThreads");
  if (threads == nullptr) return failure("GitHub comparison response was missing review threads.");
  const Json* more = member_at(*threads, {"pageInfo", "hasNextPage"});
  if (more == nullptr || !more->is_boolean()) {
    return failure("GitHub review threads were missing pagination.");
  }
  const Json* nodes = member(*threads, "nodes");
  if (nodes == nullptr || !nodes->is_array()) return failure("GitHub review threads were missing nodes.");
  // The query asks for the first 100 threads only. With more of them the sum would be too low, so
  // no count is given instead of a partial one.
  if (more->get<bool>()) return std::optional<std::uint64_t>();
  std::uint64_t sum = 0;
  for (const Json& thread : *nodes) {
    const Json* resolved = member(thread, "isResolved");
    if (resolved == nullptr || !resolved->is_boolean()) {
      return failure("GitHub review thread was missing resolution state.");
    }
    // Resolved threads are skipped before their comments are looked at, so a missing count there
    // is no failure.
    if (resolved->get<bool>()) continue;
    const Json* comments = member(thread, "comments");
    // An absent `comments` object and an unreadable total both end up empty and share the error
    // below.
    const auto count = comments == nullptr ? std::nullopt : optional_u64(*comments, "totalCount");
    if (!count) return failure("GitHub review thread was missing comment count.");
    // Tested before adding, because unsigned addition would wrap around silently.
    if (sum > UINT64_MAX - *count) {
      return failure("GitHub unresolved comment count exceeded the supported range.");
    }
    sum += *count;
  }
  return std::optional<std::uint64_t>(sum);
}

std::expected<std::vector<HostingPrComparison>, std::string> compare(
    const std::filesystem::path& gh, const std::vector<HostingPrComparisonRequest>& requests,
    const GhRunLimits& limits) {
  auto query = build_pr_comparison_query(requests);
  if (!query) return std::unexpected(query.error());
  auto document = run_gh_graphql(gh, *query, limits.pr_comparisons_deadline, limits);
  if (!document) return std::unexpected(document.error());
  // The parser works on the content of `data`, where the aliases are the top-level keys.
  const Json* data = member(*document, "data");
  if (data == nullptr) return failure("GitHub comparison response was missing data.");
  return parse_pr_comparisons(*data, requests);
}

}  // namespace

Json to_json(const HostingPrComparison& comparison) {
  return detail::record({
      {"repository", comparison.repository},
      {"number", comparison.number},
      {"behindBy", comparison.behind_by},
      {"unresolvedCommentCount", comparison.unresolved_comment_count},
  });
}

std::expected<void, std::string> check_pr_comparison_requests(
    const std::vector<HostingPrComparisonRequest>& requests) {
  if (requests.size() > kRequestLimit) {
    return failure("Too many pull request comparisons requested.");
  }
  for (const auto& request : requests) {
    if (auto slug = validate_repository_slug(request.repository); !slug) {
      return std::unexpected(slug.error());
    }
    // The length, the name rules and the control characters are separate conditions with one
    // shared message.
    if (request.base_ref_name.size() > kBranchLimit ||
        !is_branch_or_tag_name(request.base_ref_name) ||
        has_control_character(request.base_ref_name)) {
      return failure("Unsupported pull request target branch.");
    }
    if (!support::revision_text::is_object_id(request.head_sha)) {
      return failure("Unsupported pull request head commit.");
    }
  }
  return {};
}

std::expected<std::string, std::string> build_pr_comparison_query(
    const std::vector<HostingPrComparisonRequest>& requests) {
  std::string parts;
  for (std::size_t index = 0; index < requests.size(); ++index) {
    const auto& request = requests[index];
    // For "owner/tool" the part before the slash becomes the owner and the rest the name.
    const auto slash = request.repository.find('/');
    if (slash == std::string::npos) return failure("Unsupported GitHub repository mapping.");
    const auto owner = graphql_string_literal(request.repository.substr(0, slash));
    const auto name = graphql_string_literal(request.repository.substr(slash + 1));
    // The full ref name makes the lookup mean a branch, even when a tag has the same name.
    const auto ref = graphql_string_literal("refs/heads/" + request.base_ref_name);
    const auto head = graphql_string_literal(request.head_sha);
    // Each text goes into the query only as a literal, so a quote inside it cannot end the string
    // early. If one of them cannot be written, no query is built.
    if (!owner || !name || !ref || !head) return failure("Unsupported GitHub repository mapping.");
    if (index > 0) parts += ' ';
    // The alias lets the same repository appear several times with different arguments, which
    // GraphQL would otherwise reject as conflicting fields. Doubled braces are how fmt writes a
    // single brace. The comparison starts at the target branch, so `behindBy` counts the target's
    // commits that the head lacks.
    parts += fmt::format(
        "pr{}: repository(owner: {}, name: {}) {{ ref(qualifiedName: {}) {{ compare(headRef: {}) "
        "{{ behindBy }} }} pullRequest(number: {}) {{ reviewThreads(first: 100) {{ nodes {{ "
        "isResolved comments {{ totalCount }} }} pageInfo {{ hasNextPage }} }} }} }}",
        index, *owner, *name, *ref, *head, request.number);
  }
  // At least one request is needed, since GraphQL does not allow an empty selection.
  return "query { " + parts + " }";
}

std::expected<std::vector<HostingPrComparison>, std::string> parse_pr_comparisons(
    const Json& data, const std::vector<HostingPrComparisonRequest>& requests) {
  std::vector<HostingPrComparison> rows;
  for (std::size_t index = 0; index < requests.size(); ++index) {
    // Both counts start empty and stay so when GitHub answers null for the whole repository part.
    // The row is still added, which keeps one row per request.
    HostingPrComparison row{requests[index].repository, requests[index].number, {}, {}};
    const Json* part = member(data, fmt::format("pr{}", index));
    if (part == nullptr) return failure("GitHub comparison response was missing repository data.");
    if (!part->is_null()) {
      auto behind = behind_by(*part);
      if (!behind) return std::unexpected(behind.error());
      row.behind_by = *behind;
      auto unresolved = unresolved_comments(*part);
      if (!unresolved) return std::unexpected(unresolved.error());
      row.unresolved_comment_count = *unresolved;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::expected<std::vector<HostingPrComparison>, std::string> query_hosting_pr_comparisons(
    const std::vector<HostingPrComparisonRequest>& requests, const GhRunLimits& limits) {
  constexpr std::string_view kCheck = "gh_pr_comparison_graphql";
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto rows = compare(*gh, requests, limits);
  // The recorded texts are fixed, while the caller still receives the detailed error in `rows`.
  if (rows) {
    record_gh_capability(*gh, kCheck, "supported",
                         "GitHub branch comparison and review thread fields passed validation.");
  } else if (message_mentions(rows.error(), {"missing", "unexpected"})) {
    record_gh_capability(
        *gh, kCheck, "unsupported",
        "GitHub returned an unexpected branch comparison or review thread response shape.");
  } else {
    record_gh_capability(*gh, kCheck, "unverified",
                         "Pull request comparisons and review threads could not be verified; "
                         "check access, network, or rate limits.");
  }
  return rows;
}

}  // namespace quorvanta::hosting
