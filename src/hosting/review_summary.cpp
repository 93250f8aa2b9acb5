#include "hosting/review_summary.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "hosting/response_fields.hpp"
#include "support/ascii.hpp"
#include "support/failure.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::array<std::string_view, 5> kReviewVerdicts = {"PENDING", "APPROVED", "COMMENTED",
                                                             "DISMISSED", "CHANGES_REQUESTED"};
constexpr std::array<std::string_view, 3> kReviewDecisions = {"APPROVED", "CHANGES_REQUESTED",
                                                              "REVIEW_REQUIRED"};
constexpr std::array<std::string_view, 3> kSubmittedVerdicts = {"APPROVED", "COMMENTED",
                                                                "CHANGES_REQUESTED"};

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& values) {
  return std::ranges::find(values, text) != values.end();
}

using support::failure;

// Reviewer login to verdict, in byte order of the names, so that names equal
// after lower-casing always come out in one order.
using ReviewerMap = std::map<std::string, std::string>;

// A review list's `hasNextPage`, when it is a boolean.
std::optional<bool> has_next_page(const Json& list) {
  const Json* flag = member_at(list, {"pageInfo", "hasNextPage"});
  if (flag == nullptr || !flag->is_boolean()) return std::nullopt;
  return flag->get<bool>();
}

const Json* node_array(const Json& list) {
  const Json* nodes = member(list, "nodes");
  return nodes != nullptr && nodes->is_array() ? nodes : nullptr;
}

std::expected<void, std::string> read_decision(const Json& node, InboxReviewSummary& summary) {
  const Json* decision = member(node, "reviewDecision");
  if (decision == nullptr || !decision->is_string()) return {};
  if (!one_of(decision->get<std::string>(), kReviewDecisions)) {
    return failure("GitHub pull request returned an unexpected review decision.");
  }
  summary.review_decision = decision->get<std::string>();
  return {};
}

// The counts, and the opinionated reviews into the map (they win over the
// latest reviews).
std::expected<void, std::string> read_opinionated(const Json& node, InboxReviewSummary& summary,
                                                  ReviewerMap& reviewers) {
  const Json* opinionated = member(node, "latestOpinionatedReviews");
  if (opinionated == nullptr || opinionated->is_null()) {
    summary.reviewers_complete = false;
    return {};
  }
  const Json* nodes = node_array(*opinionated);
  if (nodes == nullptr) return failure("GitHub pull request was missing review nodes.");
  const auto more = has_next_page(*opinionated);
  if (!more) return failure("GitHub pull request was missing review pagination.");
  if (!*more) {
    const auto count = [&](std::string_view state) {
      return static_cast<std::uint64_t>(std::ranges::count_if(*nodes, [&](const Json& review) {
        const Json* value = member(review, "state");
        return value != nullptr && value->is_string() && value->get<std::string>() == state;
      }));
    };
    summary.approval_count = count("APPROVED");
    summary.changes_requested_count = count("CHANGES_REQUESTED");
  }
  summary.reviewers_complete = !*more;
  for (const auto& review : *nodes) {
    auto state = required_string(review, "state", "review");
    if (!state) return std::unexpected(state.error());
    if (!one_of(*state, kReviewVerdicts)) {
      return failure("GitHub review returned an unexpected verdict.");
    }
    if (const Json* login = member_at(review, {"author", "login"}); login && login->is_string()) {
      reviewers[login->get<std::string>()] = *state;
    }
  }
  return {};
}

std::expected<void, std::string> read_latest(const Json& node, InboxReviewSummary& summary,
                                             ReviewerMap& reviewers) {
  const Json* latest = member(node, "latestReviews");
  if (latest == nullptr) return failure("GitHub pull request was missing latest reviews.");
  if (latest->is_null()) return {};
  const auto more = has_next_page(*latest);
  if (!more) return failure("GitHub pull request was missing latest review pagination.");
  const Json* nodes = node_array(*latest);
  if (nodes == nullptr) return failure("GitHub pull request was missing latest review nodes.");
  if (*more) summary.reviewers_complete = false;
  for (const auto& review : *nodes) {
    auto state = required_string(review, "state", "latest review");
    if (!state) return std::unexpected(state.error());
    if (!one_of(*state, kReviewVerdicts)) {
      return failure("GitHub latest review returned an unexpected verdict.");
    }
    if (const Json* login = member_at(review, {"author", "login"}); login && login->is_string()) {
      reviewers.try_emplace(login->get<std::string>(), *state);
    }
  }
  return {};
}

// Requested reviewers become "PENDING"; answers whether the requests have a
// further page.
std::expected<bool, std::string> read_requests(const Json& node, std::string_view viewer,
                                               InboxReviewSummary& summary,
                                               ReviewerMap& reviewers) {
  const Json* requests = member(node, "reviewRequests");
  if (requests == nullptr) return failure("GitHub pull request was missing review requests.");
  const auto more = has_next_page(*requests);
  if (!more) return failure("GitHub pull request was missing review request pagination.");
  const Json* nodes = node_array(*requests);
  if (nodes == nullptr) return failure("GitHub pull request was missing review request nodes.");
  for (const auto& request : *nodes) {
    const Json* reviewer = member(request, "requestedReviewer");
    if (reviewer == nullptr || reviewer->is_null()) continue;
    auto type = required_string(*reviewer, "__typename", "requested reviewer");
    if (!type) return std::unexpected(type.error());
    std::expected<std::string, std::string> name;
    if (*type == "User" || *type == "Bot") {
      name = required_string(*reviewer, "login", "requested reviewer");
    } else if (*type == "Team") {
      name = required_string(*reviewer, "slug", "requested team");
    } else {
      continue;
    }
    if (!name) return std::unexpected(name.error());
    if (*type == "User" && support::ascii::equals_ignoring_case(*name, viewer)) {
      summary.viewer_requested = true;
    }
    reviewers[*name] = "PENDING";
  }
  return *more;
}

}  // namespace

void sort_reviewers(std::vector<HostingPrReviewer>& reviewers) {
  std::vector<std::pair<std::string, HostingPrReviewer>> keyed;
  keyed.reserve(reviewers.size());
  for (auto& reviewer : reviewers) {
    keyed.emplace_back(support::utf8::to_lower(reviewer.name), std::move(reviewer));
  }
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, HostingPrReviewer>::first);
  reviewers.clear();
  for (auto& [key, reviewer] : keyed) reviewers.push_back(std::move(reviewer));
}

std::expected<InboxReviewSummary, std::string> parse_inbox_review_summary(const Json& node,
                                                                          std::string_view viewer) {
  InboxReviewSummary summary;
  ReviewerMap reviewers;
  if (auto read = read_decision(node, summary); !read) return std::unexpected(read.error());
  if (auto read = read_opinionated(node, summary, reviewers); !read) {
    return std::unexpected(read.error());
  }
  if (auto read = read_latest(node, summary, reviewers); !read)
    return std::unexpected(read.error());
  auto more_requests = read_requests(node, viewer, summary, reviewers);
  if (!more_requests) return std::unexpected(more_requests.error());
  summary.reviewers_complete = summary.reviewers_complete && !*more_requests;
  for (auto& [name, verdict] : reviewers) summary.reviewers.push_back({name, std::move(verdict)});
  sort_reviewers(summary.reviewers);
  return summary;
}

std::expected<InboxLastReview, std::string> parse_inbox_last_review(const Json& node,
                                                                    std::string_view head_commit) {
  const Json* reviews = member(node, "reviews");
  if (reviews == nullptr) return InboxLastReview{};
  const Json* nodes = node_array(*reviews);
  if (nodes == nullptr) return failure("GitHub pull request returned invalid review history.");
  if (nodes->empty()) return InboxLastReview{};
  const Json& last = nodes->back();
  auto submitted_at = required_string(last, "submittedAt", "latest submitted review");
  if (!submitted_at) return std::unexpected(submitted_at.error());
  auto state = required_string(last, "state", "latest submitted review");
  if (!state) return std::unexpected(state.error());
  if (!one_of(*state, kSubmittedVerdicts)) {
    return failure("GitHub returned an unexpected submitted review verdict.");
  }
  InboxLastReview review{std::move(*submitted_at), std::move(*state), std::nullopt};
  if (const Json* commit = member(last, "commit"); commit != nullptr && !commit->is_null()) {
    auto oid = required_string(*commit, "oid", "review commit");
    if (!oid) return std::unexpected(oid.error());
    review.updated_since_review = *oid != head_commit;
  }
  return review;
}

}  // namespace quorvanta::hosting
