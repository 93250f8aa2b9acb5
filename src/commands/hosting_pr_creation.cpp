// The new-pull-request form, the comparison of open pull requests with their
// target branches, and a pull request's linked issues. Each goes through the
// hosting frame (hosting_frame.hpp).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/argument_decoding.hpp"
#include "commands/hosting.hpp"
#include "commands/hosting_frame.hpp"
#include "commands/registry.hpp"
#include "hosting/linked_tickets.hpp"
#include "hosting/pr_comparisons.hpp"
#include "hosting/pr_creation_input.hpp"
#include "hosting/provider_adapter.hpp"
#include "hosting/repository_slug.hpp"
#include "support/json_record.hpp"

namespace quorvanta::commands {
namespace {

using Prepared = std::expected<HostingJob, std::string>;

// Each field decoded as a command argument of its type would be.
template <typename T>
std::expected<T, std::string> field(const Json& value) {
  return arguments::Decoder<T>::decode(value);
}

// Carries the form's input through the command's parameter list: from_json builds it from the
// argument's JSON, and the handler moves the plain hosting type out again, so the hosting code
// does not deal with this wrapper.
struct CreationInputArgument {
  hosting::PullRequestCreationInput input;

  // The values are read by position, so v[0] to v[4] must follow the order of the names given to
  // record_values. Decoding stops at the first bad field: with both a bad base and a bad draft,
  // the message is about the base.
  static std::expected<CreationInputArgument, std::string> from_json(const Json& value) {
    auto values = support::json::record_values(value, "PullRequestCreationInput",
                                               {"head", "base", "title", "body", "draft"}, 5);
    if (!values) return std::unexpected(values.error());
    const auto& v = *values;
    auto head = field<std::string>(v[0]);
    if (!head) return std::unexpected(head.error());
    auto base = field<std::string>(v[1]);
    if (!base) return std::unexpected(base.error());
    auto title = field<std::string>(v[2]);
    if (!title) return std::unexpected(title.error());
    auto body = field<std::string>(v[3]);
    if (!body) return std::unexpected(body.error());
    auto draft = field<bool>(v[4]);
    if (!draft) return std::unexpected(draft.error());
    // The members are filled by position. The first four are all texts, so swapping two of them,
    // such as head and base, would still compile and ask for the wrong pull request.
    return CreationInputArgument{
        {std::move(*head), std::move(*base), std::move(*title), std::move(*body), *draft}};
  }
};

// One entry of the comparison list, wrapped for the same reason as CreationInputArgument. The
// command takes a vector of these and unwraps them before checking.
struct ComparisonRequestArgument {
  hosting::HostingPrComparisonRequest request;

  // Works like the decoder above, with the number in second place. It establishes the types of the
  // fields; whether the values are acceptable is left to check_pr_comparison_requests, which sees
  // the whole list.
  static std::expected<ComparisonRequestArgument, std::string> from_json(const Json& value) {
    auto values = support::json::record_values(
        value, "HostingPrComparisonRequest", {"repository", "number", "baseRefName", "headSha"}, 4);
    if (!values) return std::unexpected(values.error());
    const auto& v = *values;
    auto repository = field<std::string>(v[0]);
    if (!repository) return std::unexpected(repository.error());
    auto number = field<std::uint64_t>(v[1]);
    if (!number) return std::unexpected(number.error());
    auto base = field<std::string>(v[2]);
    if (!base) return std::unexpected(base.error());
    auto head = field<std::string>(v[3]);
    if (!head) return std::unexpected(head.error());
    // Base comes before head here, the reverse of the creation input, and both are texts, so the
    // compiler would not notice a mix-up.
    return ComparisonRequestArgument{
        {std::move(*repository), *number, std::move(*base), std::move(*head)}};
  }
};

// The rows as a JSON array.
std::expected<Json, std::string> rows_answer(
    std::expected<std::vector<hosting::HostingPrComparison>, std::string> rows) {
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Starting from an explicit array makes an empty result `[]` instead of null. Rows keep the
  // order in which the query returned them.
  Json array = Json::array();
  for (const auto& row : *rows) array.push_back(to_json(row));
  return array;
}

}  // namespace

void register_hosting_pr_creation_commands_with(CommandRegistry& registry,
                                                const hosting::GhRunLimits& limits) {
  using Text = std::string;

  registry.add(
      "query_pull_request_creation_options",
      [limits](Text provider, Text repository) -> Answer {
        return hosting_command("Could not load pull request options.", [&]() -> Prepared {
          auto adapter = hosting::hosting_repository_adapter(provider, limits);
          if (!adapter) return std::unexpected(adapter.error());
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          // The options query needs nothing beyond the adapter and the slug, since the adapter was
          // built with the limits.
          return HostingJob([adapter = std::move(*adapter), slug = std::move(*slug)] {
            return json_answer(adapter->query_pr_creation_options(slug));
          });
        });
      },
      "provider", "repository");

  registry.add(
      "create_hosting_pull_request",
      [limits](Text provider, Text repository, CreationInputArgument argument) -> Answer {
        return hosting_command(
            "Could not complete pull request creation. Check GitHub before retrying.",
            [&]() -> Prepared {
              auto adapter = hosting::hosting_repository_adapter(provider, limits);
              if (!adapter) return std::unexpected(adapter.error());
              auto slug = hosting::validate_repository_slug(repository);
              if (!slug) return std::unexpected(slug.error());
              // The input is checked in place, after the provider and the repository, and before
              // it is moved into the job below.
              if (auto valid = hosting::validate_pr_creation(argument.input); !valid) {
                return std::unexpected(valid.error());
              }
              // This empties the handler's own copy of the input, so nothing may read `argument`
              // after this point.
              return HostingJob([adapter = std::move(*adapter), slug = std::move(*slug),
                                 input = std::move(argument.input)] {
                return json_answer(adapter->create_pull_request(slug, input));
              });
            });
      },
      "provider", "repository", "input");

  registry.add(
      "query_hosting_pr_comparisons",
      [limits](std::vector<ComparisonRequestArgument> listed) -> Answer {
        return hosting_command("Could not compare pull request branches.", [&]() -> Prepared {
          std::vector<hosting::HostingPrComparisonRequest> requests;
          // Unwraps the entries in their given order. `listed` belongs to this call, so its texts
          // can be moved instead of copied.
          for (auto& argument : listed) requests.push_back(std::move(argument.request));
          // The list is judged as a whole: an error here refuses every comparison before any `gh`
          // starts, and no partial answer is given.
          if (auto checked = hosting::check_pr_comparison_requests(requests); !checked) {
            return std::unexpected(checked.error());
          }
          // The return type is spelled out because the two returns differ, one a Json and the
          // other an expected, and a lambda cannot deduce a common type. An empty list that passed
          // the check answers `[]`, the same shape rows_answer gives for no rows.
          return HostingJob([requests = std::move(requests), limits]() -> std::expected<Json, std::string> {
            if (requests.empty()) return Json::array();  // nothing to ask GitHub
            return rows_answer(hosting::query_hosting_pr_comparisons(requests, limits));
          });
        });
      },
      "requests");

  registry.add(
      "query_hosting_linked_tickets",
      [limits](Text repository, std::uint64_t number) -> Answer {
        return hosting_command("Could not load linked issues.", [&]() -> Prepared {
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          // The upper bound is the largest signed 32-bit integer: 2'147'483'647 passes and
          // 2'147'483'648 is refused. valid_number in hosting_pr_views.cpp keeps the same range
          // and message, so change both together.
          if (number == 0 || number > 2'147'483'647) {
            return std::unexpected(std::string("Unsupported pull request number."));
          }
          return HostingJob([slug = std::move(*slug), number, limits] {
            return json_answer(hosting::query_hosting_linked_tickets(slug, number, limits));
          });
        });
      },
      "repository", "number");
}

}  // namespace quorvanta::commands
