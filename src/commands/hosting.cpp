// The hosting views of a repository's workflows: the snapshot of workflows,
// runs and open pull requests, a run's details, a job's log, and re-running
// or cancelling a run. Each goes through the hosting frame (hosting_frame.hpp).

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/areas.hpp"
#include "commands/hosting.hpp"
#include "commands/hosting_frame.hpp"
#include "commands/registry.hpp"
#include "hosting/provider_adapter.hpp"
#include "hosting/repository_slug.hpp"
#include "hosting/run_actions.hpp"

namespace quorvanta::commands {
namespace {

// Zero is the one value refused; every other 64-bit ID passes and is left for GitHub to know or
// not. The details, rerun and cancel commands share this check, while the job-log command tests
// its two IDs itself because its message names both.
std::expected<void, std::string> nonzero_run_id(std::uint64_t run_id) {
  if (run_id == 0) return std::unexpected(std::string("Unsupported workflow run ID."));
  return {};
}

// Turns the interface's mode into the pair of names that rerun_workflow_run receives. The match is
// exact, so "failed" gives "rerun-failed-jobs" with "gh_workflow_rerun_failed", while "Failed" or
// an empty text is refused rather than taken as a full rerun.
std::expected<hosting::RerunRequest, std::string> rerun_request(std::string_view mode) {
  if (mode == "all") return hosting::RerunRequest{"rerun", "gh_workflow_rerun"};
  if (mode == "failed") return hosting::RerunRequest{"rerun-failed-jobs", "gh_workflow_rerun_failed"};
  return std::unexpected(std::string("Unsupported workflow rerun mode."));
}

}  // namespace

// Registers the four other hosting groups, then the five commands below. Handlers that need the
// limits capture them by value, so the caller's object may be gone by the time a command runs;
// register_hosting_commands relies on this when it passes a temporary.
void register_hosting_commands_with(CommandRegistry& registry, const hosting::GhRunLimits& limits) {
  register_hosting_pull_request_commands_with(registry, limits);
  register_hosting_pr_view_commands_with(registry, limits);
  register_hosting_workflow_dispatch_commands_with(registry, limits);
  register_hosting_pr_creation_commands_with(registry, limits);
  using Text = std::string;
  using Id = std::uint64_t;
  using Prepared = std::expected<HostingJob, std::string>;

  registry.add(
      "query_hosting_repository",
      [limits](Text provider, Text repository) -> Answer {
        // The checks may capture the handler's parameters by reference because hosting_command
        // calls them, and then the job, before it returns.
        return hosting_command("Could not query hosting repository data.", [&]() -> Prepared {
          // The provider comes before the repository, so when both are bad the caller reads the
          // provider's message.
          auto adapter = hosting::hosting_repository_adapter(provider, limits);
          if (!adapter) return std::unexpected(adapter.error());
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          // The job runs after this lambda has returned, when its locals are gone, so the adapter
          // and slug are moved into the job. HostingJob is a std::move_only_function, which also
          // accepts captures that cannot be copied.
          return HostingJob([adapter = std::move(*adapter), slug = std::move(*slug)] {
            return json_answer(adapter->query_repository(slug));
          });
        });
      },
      "provider", "repository");

  registry.add(
      "query_hosting_run_details",
      [limits](Text provider, Text repository, Id run_id, bool include_source) -> Answer {
        return hosting_command("Could not query hosting workflow run details.", [&]() -> Prepared {
          auto adapter = hosting::hosting_repository_adapter(provider, limits);
          if (!adapter) return std::unexpected(adapter.error());
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          // The run ID is judged last: a bad repository together with run ID 0 answers the
          // repository's message.
          if (auto valid = nonzero_run_id(run_id); !valid) return std::unexpected(valid.error());
          return HostingJob([adapter = std::move(*adapter), slug = std::move(*slug), run_id,
                             include_source] {
            return json_answer(adapter->query_run_details(slug, run_id, include_source));
          });
        });
      },
      "provider", "repository", "runId", "includeWorkflowSource");

  registry.add(
      "query_hosting_job_log",
      [limits](Text provider, Text repository, Id run_id, Id job_id) -> Answer {
        return hosting_command("Could not query hosting workflow job logs.", [&]() -> Prepared {
          auto adapter = hosting::hosting_repository_adapter(provider, limits);
          if (!adapter) return std::unexpected(adapter.error());
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          // Either zero refuses the request with the same sentence: run 7 with job 0 reads like
          // run 0 with job 7.
          if (run_id == 0 || job_id == 0) {
            return std::unexpected(std::string("Unsupported workflow run or job ID."));
          }
          return HostingJob([adapter = std::move(*adapter), slug = std::move(*slug), run_id,
                             job_id] { return json_answer(adapter->query_job_log(slug, run_id, job_id)); });
        });
      },
      "provider", "repository", "runId", "jobId");

  registry.add(
      "rerun_hosting_workflow_run",
      [limits](Text repository, Id run_id, Text mode) -> Answer {
        return hosting_command("Could not rerun the workflow run.", [&]() -> Prepared {
          // This command takes no provider, so the repository is the first check. The job calls a
          // free function instead of an adapter, which is why it carries the limits itself.
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          if (auto valid = nonzero_run_id(run_id); !valid) return std::unexpected(valid.error());
          // The mode is looked at after the run ID, so run ID 0 with an unknown mode answers the
          // run ID message.
          auto request = rerun_request(mode);
          if (!request) return std::unexpected(request.error());
          // The request is copied out of its expected, which ends with this lambda.
          return HostingJob([slug = std::move(*slug), run_id, request = *request, limits] {
            return json_answer(hosting::rerun_workflow_run(slug, run_id, request, limits));
          });
        });
      },
      "repository", "runId", "mode");

  registry.add(
      "cancel_hosting_workflow_run",
      [limits](Text repository, Id run_id) -> Answer {
        return hosting_command("Could not cancel the workflow run.", [&]() -> Prepared {
          auto slug = hosting::validate_repository_slug(repository);
          if (!slug) return std::unexpected(slug.error());
          if (auto valid = nonzero_run_id(run_id); !valid) return std::unexpected(valid.error());
          // The checks match those of the rerun command without the mode; keep their order the
          // same, so that equal mistakes get equal messages.
          return HostingJob([slug = std::move(*slug), run_id, limits] {
            return json_answer(hosting::cancel_workflow_run(slug, run_id, limits));
          });
        });
      },
      "repository", "runId");
}

void register_hosting_commands(CommandRegistry& registry) {
  // The temporary limits live until this call ends, which is enough because the handlers hold
  // copies.
  register_hosting_commands_with(registry, hosting::GhRunLimits{});
}

}  // namespace quorvanta::commands
