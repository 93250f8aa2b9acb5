#pragma once
// The issues a pull request is set to close, each checked to be the issue it
// claims to be, as tickets keyed "<owner>/<name>#<number>".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/gh_runner.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

struct LinkedTicket {
  std::string key;  // the issue's own repository, "#" and its number
  std::string title;
  std::string state;  // "OPEN" or "CLOSED"
  std::string url;
};

struct LinkedTickets {
  std::vector<LinkedTicket> tickets;  // GitHub's order, at most 25
  bool complete = false;
};

Json to_json(const LinkedTicket& ticket);
Json to_json(const LinkedTickets& tickets);

std::expected<LinkedTickets, std::string> parse_linked_tickets(const Json& document);

// The slug and number have passed the command's checks.
std::expected<LinkedTickets, std::string> query_hosting_linked_tickets(
    std::string_view slug, std::uint64_t number, const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting
