// The pull-request inbox: the signed-in user's pull requests across
// repositories, or those of one organization or one of its repositories.

#include <optional>
#include <string>
#include <vector>

#include "commands/hosting.hpp"
#include "commands/hosting_frame.hpp"
#include "commands/registry.hpp"
#include "hosting/inbox_request.hpp"
#include "hosting/pull_request_inbox.hpp"

namespace quorvanta::commands {

// Offers the inbox as one command whose arguments become a single InboxRequest. The request is
// checked as a whole, then moved into the job together with a copy of the limits, so the query
// works on exactly what was checked.
void register_hosting_pull_request_commands_with(CommandRegistry& registry,
                                                 const hosting::GhRunLimits& limits) {
  using Text = std::optional<std::string>;

  registry.add(
      "query_hosting_pull_requests",
      [limits](Text after, Text organization, bool closed, Text search,
               std::vector<std::string> authors, Text repository) -> Answer {
        return hosting_command(
            "Could not query GitHub pull requests.",
            [&]() -> std::expected<HostingJob, std::string> {
              // The members are filled by position, and four of them are optional texts, so a
              // wrong order would compile and, for example, search for an organization's name. The
              // handler's parameters are emptied here and must not be read afterwards.
              hosting::InboxRequest request{
                  std::move(after),  std::move(organization), closed,
                  std::move(search), std::move(authors),      std::move(repository)};
              if (auto checked = hosting::check_inbox_request(request); !checked) {
                return std::unexpected(checked.error());
              }
              return HostingJob([request = std::move(request), limits] {
                return json_answer(hosting::query_hosting_pull_requests(request, limits));
              });
            });
      },
      "after", "organization", "closed", "search", "authors", "repository");
}

}  // namespace quorvanta::commands
