// The views of single pull requests and of merged ones: a pull request's
// details and changed files, a worktree at its head, and the repository's
// merged pull requests. Each goes through the hosting frame (hosting_frame.hpp).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app_events/app_handle.hpp"
#include "commands/app_state.hpp"
#include "commands/hosting.hpp"
#include "commands/hosting_frame.hpp"
#include "commands/registry.hpp"
#include "hosting/merged_prs/query.hpp"
#include "hosting/merged_prs/update_window.hpp"
#include "hosting/pr_details/member_readers.hpp"
#include "hosting/pr_details/pr_worktree.hpp"
#include "hosting/pr_details/query.hpp"
#include "hosting/pr_files/file_reading.hpp"
#include "hosting/pr_files/query.hpp"
#include "hosting/repository_slug.hpp"
#include "repository/records.hpp"

namespace quorvanta::commands {
namespace {

using Prepared = std::expected<HostingJob, std::string>;

// Pull request numbers are GitHub's positive 32-bit integers.
std::expected<void, std::string> valid_number(std::uint64_t number) {
  // The parameter is 64 bits wide, so a number that is too large arrives whole and is refused here
  // instead of being cut down to some other pull request's number.
  if (number == 0 || number > 2'147'483'647) {
    return std::unexpected(std::string("Unsupported pull request number."));
  }
  return {};
}

// The head the interface shows, checked as the details answer's commits are.
std::expected<void, std::string> valid_details_head(const std::string& head_sha) {
  // The reader expects a record with a named member, so the head is wrapped as {"oid": head}. Its
  // value is dropped and its error kept, which makes a bad argument read like a bad commit in an
  // answer.
  auto checked = hosting::pr_details::sha(Json{{"oid", head_sha}}, "oid");
  if (!checked) return std::unexpected(checked.error());
  return {};
}

// The same rule with the files answer's text.
std::expected<void, std::string> valid_files_head(const std::string& head_sha) {
  // This reader takes a path, so the record is nested to match "/head/sha".
  auto checked = hosting::pr_files::oid(Json{{"head", {{"sha", head_sha}}}}, "/head/sha");
  if (!checked) return std::unexpected(checked.error());
  return {};
}

// The checks the three single-pull-request commands share, in their order.
std::expected<std::string, std::string> checked_pull_request(
    const std::string& repository, std::uint64_t number, const std::string& head_sha,
    std::expected<void, std::string> (*valid_head)(const std::string&)) {
  // Repository, number, then head: the first failure answers. On success the result is the
  // validated slug, which callers pass on in place of the raw repository text. The `valid_head`
  // parameter lets each command choose the check whose message suits its own answer.
  auto slug = hosting::validate_repository_slug(repository);
  if (!slug) return slug;
  if (auto valid = valid_number(number); !valid) return std::unexpected(valid.error());
  if (auto valid = valid_head(head_sha); !valid) return std::unexpected(valid.error());
  return slug;
}

}  // namespace

// Three of the four commands concern one pull request at a known head and start with
// checked_pull_request. The merged list has no number or head, so it checks the slug and its time
// window instead.
void register_hosting_pr_view_commands_with(CommandRegistry& registry,
                                            const hosting::GhRunLimits& limits) {
  using Text = std::string;
  using Id = std::uint64_t;
  using OptionalText = std::optional<std::string>;

  registry.add(
      "query_hosting_pr_details",
      [limits](Text repository, Id number, Text head_sha) -> Answer {
        return hosting_command("Could not load pull request details.", [&]() -> Prepared {
          // The head is checked with the details reader's rule, while the files command below
          // passes valid_files_head.
          auto slug = checked_pull_request(repository, number, head_sha, valid_details_head);
          if (!slug) return std::unexpected(slug.error());
          // The slug is a local of this lambda and must move into the job; the head and number are
          // copied from the handler's parameters.
          return HostingJob([slug = std::move(*slug), head_sha, number, limits] {
            return json_answer(hosting::pr_details::query_hosting_pr_details(slug, head_sha, number,
                                                                           limits));
          });
        });
      },
      "repository", "number", "headSha");

  registry.add(
      "query_hosting_pr_files",
      [limits](Text repository, Id number, Text head_sha) -> Answer {
        return hosting_command("Could not load pull request files.", [&]() -> Prepared {
          auto slug = checked_pull_request(repository, number, head_sha, valid_files_head);
          if (!slug) return std::unexpected(slug.error());
          return HostingJob([slug = std::move(*slug), head_sha, number, limits] {
            return json_answer(
                hosting::pr_files::query_hosting_pr_files(slug, head_sha, number, limits));
          });
        });
      },
      "repository", "number", "headSha");

  // The handler has eight parameters but seven names are listed: `app` has no name because it is
  // not one of the caller's arguments. A new argument needs its name at the matching place in the
  // list.
  registry.add(
      "create_hosting_pr_worktree",
      [](Text path, Text repository, Id number, Text head_sha, Text parent, Text directory_name,
         OptionalText new_branch, app_events::AppHandle& app) -> Answer {
        // The sentence has a name because it is used twice: by the frame when the job throws, and
        // by the job when there is no application state.
        constexpr std::string_view kFailedJob = "Could not create the pull request worktree.";
        return hosting_command(kFailedJob, [&]() -> Prepared {
          auto slug = checked_pull_request(repository, number, head_sha, valid_details_head);
          if (!slug) return std::unexpected(slug.error());
          // The members are filled by position, and the number comes last although it is the third
          // argument of the command. Most members are texts, so a swap would still compile.
          hosting::pr_details::PrWorktreeRequest request{
              path, std::move(*slug), head_sha, parent, directory_name, new_branch, number};
          // Holding `app` by reference works because hosting_command runs the job before the
          // handler returns.
          return HostingJob([request = std::move(request), &app, kFailedJob]()
                            -> std::expected<Json, std::string> {
            // The state is fetched when the job runs, after the checks, and a null pointer becomes
            // an ordinary error instead of being dereferenced for the store.
            AppState* state = app.state();
            if (state == nullptr) return std::unexpected(std::string(kFailedJob));
            auto created =
                hosting::pr_details::create_hosting_pr_worktree(state->repository_store(), request);
            if (!created) return std::unexpected(std::move(created.error()));
            return repository::write_json(*created);
          });
        });
      },
      "path", "repository", "number", "headSha", "parent", "directoryName", "newBranch");

  registry.add(
      "query_merged_pull_requests",
      [limits](Text repository, OptionalText since, OptionalText until,
               OptionalText cursor) -> Answer {
        return hosting_command("Could not load merged pull requests.", [&]() -> Prepared {
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          // The window's two ends and the cursor are passed together, so the check can weigh them
          // against each other.
          if (auto valid = hosting::merged_prs::validate_update_window(since, until, cursor);
              !valid) {
            return std::unexpected(valid.error());
          }
          // The choice depends on whether `since` is present, not on its text; `until` or a cursor
          // alone does not change it. Both names are literals, so the job may keep the view.
          const std::string_view capability =
              since ? "gh_merged_pr_updates_graphql" : "gh_merged_pr_markers_graphql";
          return HostingJob([slug = std::move(*slug), since, until, cursor, capability, limits] {
            return json_answer(hosting::merged_prs::query_merged_pull_requests(
                slug, since, until, cursor, capability, limits));
          });
        });
      },
      "repository", "since", "until", "cursor");
}

}  // namespace quorvanta::commands
