#include "hosting/pr_details/details_answer.hpp"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

#include "hosting/graphql_literal.hpp"
#include "hosting/pr_details/member_readers.hpp"
#include "hosting/response_fields.hpp"
#include "hosting/review_summary.hpp"
#include "support/ascii.hpp"
#include "support/failure.hpp"

namespace quorvanta::hosting::pr_details {
namespace {

constexpr std::string_view kPullRequestFields =
    ") { number url title bodyText state isDraft headRefOid headRefName baseRefName mergeable "
    "reviewDecision statusCheckRollup { state } baseRef { compare(headRef: ";
constexpr std::string_view kReviewFields =
    ") { behindBy } } reviews(last: 1, states: [APPROVED, CHANGES_REQUESTED, COMMENTED]) { nodes "
    "{ submittedAt commit { oid } } } latestOpinionatedReviews(first: 100) { nodes { state author "
    "{ login } } pageInfo { hasNextPage } } reviewRequests(first: 100) { nodes { "
    "requestedReviewer { ... on User { login } ... on Bot { login } ... on Team { slug } } } "
    "pageInfo { hasNextPage } } reviewThreads(first: 100) { nodes { id path line diffSide "
    "isResolved isOutdated comments(first: 20) { nodes { bodyText url author { login } } pageInfo "
    "{ hasNextPage } } } pageInfo { hasNextPage } } } } }";

constexpr std::array<std::string_view, 5> kVerdicts = {"PENDING", "APPROVED", "COMMENTED",
                                                       "DISMISSED", "CHANGES_REQUESTED"};
constexpr std::array<std::string_view, 3> kStates = {"OPEN", "CLOSED", "MERGED"};
constexpr std::array<std::string_view, 3> kMergeable = {"MERGEABLE", "CONFLICTING", "UNKNOWN"};
constexpr std::array<std::string_view, 3> kDecisions = {"APPROVED", "REVIEW_REQUIRED",
                                                        "CHANGES_REQUESTED"};

constexpr std::string_view kUnexpectedIdentity =
    "GitHub returned an unexpected pull request identity.";

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& values) {
  return std::ranges::find(values, text) != values.end();
}

using support::failure;

// Every text written into the query was checked beforehand (ASCII slug,
// hexadecimal commit), so its literal always exists.
std::string literal(std::string_view text) { return graphql_string_literal(text).value_or("\"\""); }

std::string page_address(std::string_view slug, std::uint64_t number) {
  return fmt::format("https://github.com/{}/pull/{}", slug, number);
}

// Login to verdict; a later entry for a name replaces the earlier one.
using ReviewerMap = std::map<std::string, std::string>;

struct Reader {
  const Json& pull;
  std::string_view slug;
  std::uint64_t number;
  std::string_view command_head;
  PrDetails details;

  std::expected<void, std::string> identity() {
    auto answered = required_u64(pull, "number", "pull request");
    if (!answered) return std::unexpected(answered.error());
    if (*answered != number) return failure(kUnexpectedIdentity);
    auto url = required_string(pull, "url", "pull request");
    if (!url) return std::unexpected(url.error());
    if (!support::ascii::equals_ignoring_case(*url, page_address(slug, number))) {
      return failure(kUnexpectedIdentity);
    }
    auto head = sha(pull, "headRefOid");
    if (!head) return std::unexpected(head.error());
    details.head_sha = std::move(*head);
    return {};
  }

  std::expected<void, std::string> last_review() {
    auto reviews = nodes(pull, "reviews");
    if (!reviews) return std::unexpected(reviews.error());
    if ((*reviews)->empty()) return {};
    const Json& last = (*reviews)->back();
    auto submitted_at = nullable_string(last, "submittedAt");
    if (!submitted_at) return std::unexpected(submitted_at.error());
    details.last_review_at = std::move(*submitted_at);
    if (const Json* commit = member(last, "commit"); commit != nullptr && !commit->is_null()) {
      auto oid = sha(*commit, "oid");
      if (!oid) return std::unexpected(oid.error());
      details.updated_since_review = *oid != details.head_sha;
    }
    return {};
  }

  std::expected<void, std::string> reviewers() {
    ReviewerMap verdicts;
    auto opinionated = nodes(pull, "latestOpinionatedReviews");
    if (!opinionated) return std::unexpected(opinionated.error());
    for (const Json& review : **opinionated) {
      auto state = required_string(review, "state", "review");
      if (!state) return std::unexpected(state.error());
      if (!one_of(*state, kVerdicts)) return failure("GitHub returned an unexpected review verdict.");
      if (const Json* login = member_at(review, {"author", "login"}); login && login->is_string()) {
        verdicts[login->get<std::string>()] = *state;
      }
    }
    auto requests = nodes(pull, "reviewRequests");
    if (!requests) return std::unexpected(requests.error());
    for (const Json& request : **requests) {
      const Json* reviewer = member(request, "requestedReviewer");
      if (reviewer == nullptr || reviewer->is_null()) continue;
      const Json* name = member(*reviewer, "login");
      if (name == nullptr) name = member(*reviewer, "slug");
      if (name == nullptr || !name->is_string()) {
        return failure("GitHub returned an unexpected requested reviewer.");
      }
      verdicts[name->get<std::string>()] = "PENDING";
    }
    for (auto& [name, verdict] : verdicts) details.reviewers.push_back({name, std::move(verdict)});
    sort_reviewers(details.reviewers);
    return {};
  }

  std::expected<PrComment, std::string> comment(const Json& node) {
    auto url = required_string(node, "url", "review comment");
    if (!url) return std::unexpected(url.error());
    if (!url->starts_with(page_address(slug, number) + "#")) {
      return failure("GitHub returned an unexpected review comment URL.");
    }
    std::string author = "Deleted user";
    if (const Json* login = member_at(node, {"author", "login"}); login && login->is_string()) {
      author = login->get<std::string>();
    }
    auto body = required_string(node, "bodyText", "review comment");
    if (!body) return std::unexpected(body.error());
    return PrComment{std::move(author), std::move(*body), std::move(*url)};
  }

  static std::expected<std::optional<std::uint64_t>, std::string> thread_line(const Json& node) {
    const Json* line = member(node, "line");
    if (line == nullptr) return failure("GitHub response was missing thread line.");
    if (line->is_null()) return std::optional<std::uint64_t>();
    const auto value = support::json::as_unsigned<std::uint64_t>(*line);
    if (!value || *value == 0) return failure("GitHub returned an unexpected thread line.");
    return value;
  }

  // Nothing for a resolved thread, which is skipped unread.
  std::expected<std::optional<PrThread>, std::string> thread(const Json& node) {
    auto resolved = flag(node, "isResolved");
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved) return std::optional<PrThread>();
    PrThread thread;
    auto comments = nodes(node, "comments");
    if (!comments) return std::unexpected(comments.error());
    for (const Json& element : **comments) {
      auto read = comment(element);
      if (!read) return std::unexpected(read.error());
      thread.comments.push_back(std::move(*read));
    }
    auto line = thread_line(node);
    if (!line) return std::unexpected(line.error());
    thread.line = *line;
    auto side = required_string(node, "diffSide", "review thread");
    if (!side) return std::unexpected(side.error());
    if (*side != "RIGHT" && *side != "LEFT") {
      return failure("GitHub returned an unexpected thread diff side.");
    }
    thread.side = std::move(*side);
    auto id = required_string(node, "id", "review thread");
    if (!id) return std::unexpected(id.error());
    thread.id = std::move(*id);
    auto path = required_string(node, "path", "review thread");
    if (!path) return std::unexpected(path.error());
    thread.path = std::move(*path);
    auto outdated = flag(node, "isOutdated");
    if (!outdated) return std::unexpected(outdated.error());
    thread.outdated = *outdated;
    auto whole = complete(node, "comments");
    if (!whole) return std::unexpected(whole.error());
    thread.complete = *whole;
    return thread;
  }

  std::expected<void, std::string> threads() {
    auto list = nodes(pull, "reviewThreads");
    if (!list) return std::unexpected(list.error());
    for (const Json& node : **list) {
      auto read = thread(node);
      if (!read) return std::unexpected(read.error());
      if (*read) details.threads.push_back(std::move(**read));
    }
    return {};
  }

  std::expected<void, std::string> state_and_decision() {
    auto state = required_string(pull, "state", "pull request");
    if (!state) return std::unexpected(state.error());
    auto mergeable = required_string(pull, "mergeable", "pull request");
    if (!mergeable) return std::unexpected(mergeable.error());
    if (!one_of(*state, kStates) || !one_of(*mergeable, kMergeable)) {
      return failure("GitHub returned an unexpected pull request state.");
    }
    details.state = std::move(*state);
    details.mergeable = std::move(*mergeable);
    auto decision = nullable_string(pull, "reviewDecision");
    if (!decision) return std::unexpected(decision.error());
    if (*decision && !one_of(**decision, kDecisions)) {
      return failure("GitHub returned an unexpected review decision.");
    }
    details.review_decision = std::move(*decision);
    return {};
  }

  // Only for the head the interface shows: a comparison with another head
  // would describe a different pull request state.
  std::expected<void, std::string> behind_by() {
    if (!support::ascii::equals_ignoring_case(command_head, details.head_sha)) return {};
    const Json* behind = member_at(pull, {"baseRef", "compare", "behindBy"});
    if (behind == nullptr) return {};
    const auto count = support::json::as_unsigned<std::uint64_t>(*behind);
    if (!count) return failure("GitHub returned an unexpected behind count.");
    details.behind_by = *count;
    return {};
  }

  std::expected<void, std::string> texts_and_flags() {
    for (auto [field, target] : {std::pair{"title", &details.title},
                                 std::pair{"bodyText", &details.body},
                                 std::pair{"headRefName", &details.head_branch},
                                 std::pair{"baseRefName", &details.base_branch}}) {
      auto text = required_string(pull, field, "pull request");
      if (!text) return std::unexpected(text.error());
      *target = std::move(*text);
    }
    auto draft = flag(pull, "isDraft");
    if (!draft) return std::unexpected(draft.error());
    details.draft = *draft;
    if (const Json* rollup = member(pull, "statusCheckRollup"); rollup && !rollup->is_null()) {
      auto checks = required_string(*rollup, "state", "checks");
      if (!checks) return std::unexpected(checks.error());
      details.checks = std::move(*checks);
    }
    return {};
  }

  std::expected<void, std::string> completeness() {
    auto reviews_whole = complete(pull, "latestOpinionatedReviews");
    if (!reviews_whole) return std::unexpected(reviews_whole.error());
    if (*reviews_whole) {
      auto requests_whole = complete(pull, "reviewRequests");
      if (!requests_whole) return std::unexpected(requests_whole.error());
      details.reviewers_complete = *requests_whole;
    }
    auto threads_whole = complete(pull, "reviewThreads");
    if (!threads_whole) return std::unexpected(threads_whole.error());
    details.threads_complete = *threads_whole;
    return {};
  }
};

}  // namespace

std::string details_query(std::string_view slug, std::uint64_t number, std::string_view head_sha) {
  const auto slash = slug.find('/');
  const auto owner = slug.substr(0, slash);
  const auto name = slash == std::string_view::npos ? std::string_view() : slug.substr(slash + 1);
  std::string query = "query { repository(owner: ";
  query += literal(owner);
  query += ", name: ";
  query += literal(name);
  query += ") { pullRequest(number: ";
  query += std::to_string(number);
  query += kPullRequestFields;
  query += literal(head_sha);
  query += kReviewFields;
  return query;
}

std::expected<PrDetails, std::string> parse_details(const Json& document, std::string_view slug,
                                                    std::uint64_t number,
                                                    std::string_view head_sha) {
  const Json* pull = member_at(document, {"data", "repository", "pullRequest"});
  if (pull == nullptr || pull->is_null()) {
    return failure("GitHub response was missing the pull request; check repository access.");
  }
  Reader reader{*pull, slug, number, head_sha, {}};
  for (auto step : {&Reader::identity, &Reader::last_review, &Reader::reviewers, &Reader::threads,
                    &Reader::state_and_decision, &Reader::behind_by, &Reader::texts_and_flags,
                    &Reader::completeness}) {
    if (auto read = (reader.*step)(); !read) return std::unexpected(read.error());
  }
  return std::move(reader.details);
}

}  // namespace quorvanta::hosting::pr_details
