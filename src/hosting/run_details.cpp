#include "hosting/run_details.hpp"

#include "hosting/gh_observation.hpp"
#include "hosting/provider_adapter.hpp"
#include "hosting/response_fields.hpp"
#include "hosting/snapshot.hpp"
#include "process_environment/process_environment.hpp"

namespace quorvanta::hosting {
namespace {

constexpr int kMaxJobPages = 10;

std::expected<void, std::string> read_text(const Json& element, std::string_view field,
                                           std::string_view what, std::string& target) {
  auto value = required_string(element, field, what);
  if (!value) return std::unexpected(value.error());
  target = std::move(*value);
  return {};
}

std::expected<void, std::string> read_optional(const Json& element, std::string_view field,
                                               std::string_view what,
                                               std::optional<std::string>& target) {
  auto value = strict_optional_string(element, field, what);
  if (!value) return std::unexpected(value.error());
  target = std::move(*value);
  return {};
}

std::expected<HostingRunStep, std::string> read_step(const Json& element) {
  constexpr std::string_view what = "workflow step";
  HostingRunStep step;
  if (auto read = read_text(element, "name", what, step.name); !read) return std::unexpected(read.error());
  auto number = required_u64(element, "number", what);
  if (!number) return std::unexpected(number.error());
  step.number = *number;
  if (auto read = read_text(element, "status", what, step.status); !read) return std::unexpected(read.error());
  for (auto [field, target] : {std::pair{"conclusion", &step.conclusion},
                               std::pair{"started_at", &step.started_at},
                               std::pair{"completed_at", &step.completed_at}}) {
    if (auto read = read_optional(element, field, what, *target); !read) {
      return std::unexpected(read.error());
    }
  }
  return step;
}

std::expected<HostingRunJob, std::string> read_job(const Json& element, std::uint64_t run_id) {
  constexpr std::string_view what = "workflow job";
  auto job_run_id = required_u64(element, "run_id", what);
  if (!job_run_id) return std::unexpected(job_run_id.error());
  if (*job_run_id != run_id) {
    return std::unexpected(std::string("GitHub returned an unexpected workflow job run ID."));
  }
  HostingRunJob job;
  const Json* steps = member(element, "steps");
  if (steps != nullptr && !steps->is_null()) {
    if (!steps->is_array()) {
      return std::unexpected(std::string("GitHub returned an unexpected workflow steps shape."));
    }
    for (const auto& step_element : *steps) {
      auto step = read_step(step_element);
      if (!step) return std::unexpected(step.error());
      job.steps.push_back(std::move(*step));
    }
  }
  auto id = required_u64(element, "id", what);
  if (!id) return std::unexpected(id.error());
  job.id = *id;
  if (auto read = read_text(element, "name", what, job.name); !read) return std::unexpected(read.error());
  if (auto read = read_text(element, "status", what, job.status); !read) return std::unexpected(read.error());
  for (auto [field, target] :
       {std::pair{"conclusion", &job.conclusion}, std::pair{"started_at", &job.started_at},
        std::pair{"completed_at", &job.completed_at}, std::pair{"html_url", &job.url}}) {
    if (auto read = read_optional(element, field, what, *target); !read) {
      return std::unexpected(read.error());
    }
  }
  return job;
}

std::expected<HostingRunDetails, std::string> read_run_details(const std::filesystem::path& gh,
                                                               const std::string& repository,
                                                               std::uint64_t run_id,
                                                               bool include_workflow_source,
                                                               const GhRunLimits& limits) {
  const std::string run_endpoint = "repos/" + repository + "/actions/runs/" + std::to_string(run_id);
  auto run_document = run_gh_api(gh, run_endpoint, limits);
  if (!run_document) return std::unexpected(run_document.error());
  auto runs = parse_workflow_runs(Json{{"workflow_runs", Json::array({*run_document})}});
  if (!runs) return std::unexpected(runs.error());
  HostingRunDetails details;
  details.run = std::move(runs->front());
  if (details.run.id != run_id) {
    return std::unexpected(std::string("GitHub returned an unexpected workflow run ID."));
  }

  std::uint64_t total = 0;
  for (int page = 1; page <= kMaxJobPages; ++page) {
    auto document = run_gh_api(
        gh, run_endpoint + "/jobs?filter=latest&per_page=100&page=" + std::to_string(page), limits);
    if (!document) return std::unexpected(document.error());
    auto page_total = optional_u64(*document, "total_count");
    if (!page_total) {
      return std::unexpected(std::string("GitHub run jobs response was missing total_count."));
    }
    total = *page_total;
    const Json* jobs = member(*document, "jobs");
    if (jobs == nullptr || !jobs->is_array()) {
      return std::unexpected(std::string("GitHub run jobs response was missing jobs."));
    }
    auto page_jobs = parse_run_jobs(*jobs, run_id);
    if (!page_jobs) return std::unexpected(page_jobs.error());
    const bool empty_page = page_jobs->empty();
    details.jobs.insert(details.jobs.end(), std::make_move_iterator(page_jobs->begin()),
                        std::make_move_iterator(page_jobs->end()));
    if (empty_page || details.jobs.size() >= total) break;
  }
  details.jobs_complete = details.jobs.size() >= total;

  if (include_workflow_source) {
    auto sources = load_run_workflow_sources(gh, repository, *run_document, limits);
    details.workflow_source = std::move(sources.main);
    details.reusable_workflow_sources = std::move(sources.reusable);
  }
  return details;
}

}  // namespace

std::expected<std::vector<HostingRunJob>, std::string> parse_run_jobs(const Json& jobs,
                                                                      std::uint64_t run_id) {
  std::vector<HostingRunJob> collected;
  for (const auto& element : jobs) {
    auto job = read_job(element, run_id);
    if (!job) return std::unexpected(job.error());
    collected.push_back(std::move(*job));
  }
  return collected;
}

std::expected<HostingRunDetails, std::string> GitHubRepositoryAdapter::query_run_details(
    const std::string& repository, std::uint64_t run_id, bool include_workflow_source) const {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  auto details = read_run_details(*gh, repository, run_id, include_workflow_source, limits_);
  if (details) {
    record_gh_capability(*gh, "gh_workflow_run_details", "supported",
                         "GitHub run, job, and step fields passed validation.");
  } else if (message_mentions(details.error(), {"missing", "unexpected"})) {
    record_gh_capability(*gh, "gh_workflow_run_details", "unsupported",
                         "GitHub returned an unexpected run detail response shape.");
  } else {
    record_gh_capability(
        *gh, "gh_workflow_run_details", "unverified",
        "Run details could not be verified; check sign-in, access, network, or rate limits.");
  }
  return details;
}

}  // namespace quorvanta::hosting
