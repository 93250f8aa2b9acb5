#pragma once
// What the interface asks of the pull-request inbox, and the checks every
// request passes before any `gh` starts. Because of them the organization and
// repository names can stand in search qualifiers as written, and the search
// word can never add a qualifier of its own.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::hosting {

struct InboxRequest {
  std::optional<std::string> after;  // the previous page's cursor text
  std::optional<std::string> organization;
  bool closed = false;
  std::optional<std::string> search;
  std::vector<std::string> authors;       // "author:<login>" or "-author:<login>"
  std::optional<std::string> repository;  // a repository of `organization`, without owner
};

// At most 10 terms, each "author:" or "-author:" and a login of 1 to 39 ASCII
// letters, digits and "-".
std::expected<void, std::string> validate_author_terms(const std::vector<std::string>& terms);

// The term as it goes into the search: the login "me", in any letter case,
// stands for the signed-in user ("author:@me", "-author:@me").
std::string search_author_term(std::string_view term);

// The checks in their order; the first failure is the answer.
std::expected<void, std::string> check_inbox_request(const InboxRequest& request);

}  // namespace quorvanta::hosting
