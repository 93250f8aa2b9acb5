#include "hosting/linked_tickets.hpp"

#include <fmt/format.h>

#include "hosting/detail/record_writing.hpp"
#include "hosting/gh_observation.hpp"
#include "hosting/graphql_literal.hpp"
#include "hosting/records.hpp"
#include "hosting/repository_slug.hpp"
#include "hosting/response_fields.hpp"
#include "process_environment/process_environment.hpp"
#include "support/failure.hpp"

namespace quorvanta::hosting {
namespace {

using support::failure;

std::expected<LinkedTicket, std::string> parse_ticket(const Json& node) {
  const Json* repository = member_at(node, {"repository", "nameWithOwner"});
  if (repository == nullptr || !repository->is_string()) {
    return failure("GitHub response was missing linked issue repository.");
  }
  auto slug = validate_repository_slug(repository->get<std::string>());
  if (!slug) return std::unexpected(slug.error());
  const auto number = optional_u64(node, "number");
  if (!number || *number == 0) return failure("GitHub response was missing linked issue number.");
  auto title = optional_string(node, "title");
  if (!title) return failure("GitHub response was missing linked issue title.");
  auto state = optional_string(node, "state");
  if (state != "CLOSED" && state != "OPEN") {
    return failure("GitHub returned unexpected linked issue state.");
  }
  auto url = optional_string(node, "url");
  if (!url) return failure("GitHub response was missing linked issue URL.");
  if (*url != fmt::format("https://github.com/{}/issues/{}", *slug, *number)) {
    return failure("GitHub returned unexpected linked issue identity.");
  }
  return LinkedTicket{fmt::format("{}#{}", *slug, *number), std::move(*title), std::move(*state),
                      std::move(*url)};
}

std::expected<LinkedTickets, std::string> read_tickets(const std::filesystem::path& gh,
                                                       std::string_view slug, std::uint64_t number,
                                                       const GhRunLimits& limits) {
  const auto slash = slug.find('/');
  const auto owner = graphql_string_literal(slug.substr(0, slash));
  const auto name =
      graphql_string_literal(slash == std::string_view::npos ? "" : slug.substr(slash + 1));
  if (!owner || !name) return failure("Unsupported GitHub repository mapping.");
  const auto query = fmt::format(
      "query {{ repository(owner: {}, name: {}) {{ pullRequest(number: {}) {{ "
      "closingIssuesReferences(first: 25, excludeUserLinked: false) {{ nodes {{ number title "
      "state url repository {{ nameWithOwner }} }} pageInfo {{ hasNextPage }} }} }} }} }}",
      *owner, *name, number);
  auto document = run_gh_graphql(gh, query, limits.linked_tickets_deadline, limits);
  if (!document) return std::unexpected(document.error());
  return parse_linked_tickets(*document);
}

}  // namespace

Json to_json(const LinkedTicket& ticket) {
  return detail::record({
      {"provider", kGitHubProvider},
      {"key", ticket.key},
      {"title", ticket.title},
      {"state", ticket.state},
      {"url", ticket.url},
  });
}

Json to_json(const LinkedTickets& tickets) {
  return detail::record({
      {"tickets", tickets.tickets},
      {"complete", tickets.complete},
  });
}

std::expected<LinkedTickets, std::string> parse_linked_tickets(const Json& document) {
  const Json* references =
      member_at(document, {"data", "repository", "pullRequest", "closingIssuesReferences"});
  if (references == nullptr || references->is_null()) {
    return failure("GitHub response was missing linked issues.");
  }
  const Json* nodes = member(*references, "nodes");
  if (nodes == nullptr || !nodes->is_array()) {
    return failure("GitHub response was missing linked issue nodes.");
  }
  const Json* more = member_at(*references, {"pageInfo", "hasNextPage"});
  if (more == nullptr || !more->is_boolean()) {
    return failure("GitHub response was missing linked issue pagination.");
  }
  LinkedTickets tickets{{}, !more->get<bool>()};
  for (const Json& node : *nodes) {
    auto ticket = parse_ticket(node);
    if (!ticket) return std::unexpected(ticket.error());
    tickets.tickets.push_back(std::move(*ticket));
  }
  return tickets;
}

std::expected<LinkedTickets, std::string> query_hosting_linked_tickets(std::string_view slug,
                                                                       std::uint64_t number,
                                                                       const GhRunLimits& limits) {
  constexpr std::string_view kCheck = "gh_pr_linked_issues";
  constexpr std::string_view kUnverified =
      "Linked issues could not be verified; check access, network, or the returned response "
      "shape.";
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto tickets = read_tickets(*gh, slug, number, limits);
  if (tickets) {
    record_gh_capability(*gh, kCheck, "supported",
                         "GitHub linked issue identities and pagination passed validation.");
  } else {
    record_gh_capability(*gh, kCheck,
                         message_mentions(tickets.error(), {"missing", "unexpected"})
                             ? "unsupported"
                             : "unverified",
                         kUnverified);
  }
  return tickets;
}

}  // namespace quorvanta::hosting
