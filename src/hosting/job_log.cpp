#include "hosting/job_log.hpp"

#include "hosting/detail/gh_process.hpp"
#include "hosting/failure_messages.hpp"
#include "hosting/gh_observation.hpp"
#include "hosting/output_readers.hpp"
#include "hosting/provider_adapter.hpp"
#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {

std::expected<HostingRunLog, std::string> run_gh_job_log(const std::filesystem::path& gh,
                                                         const std::string& repository,
                                                         std::uint64_t run_id, std::uint64_t job_id,
                                                         const GhRunLimits& limits) {
  auto child = detail::launch_gh(gh,
                                 {"run", "view", std::to_string(run_id), "--job",
                                  std::to_string(job_id), "--log", "--repo", repository},
                                 {});
  if (!child) return std::unexpected(child.error());
  auto stdout_pipe = child->take_stdout();
  if (!stdout_pipe) return std::unexpected(std::string("Could not read job log."));
  auto stderr_pipe = child->take_stderr();
  if (!stderr_pipe) return std::unexpected(std::string("Could not read GitHub CLI error."));
  ReaderThread<std::expected<JobLogTail, std::string>> tail_reader(
      [pipe = std::move(stdout_pipe)]() mutable { return read_job_log_tail(std::move(pipe)); });
  ReaderThread<std::string> error_reader(
      [pipe = std::move(stderr_pipe)]() mutable { return read_job_log_errors(std::move(pipe)); });
  const auto waited = detail::wait_for_gh(
      *child, std::chrono::steady_clock::now() + limits.job_log_deadline, limits.poll_interval,
      [&] { return tail_reader.finished() && error_reader.finished(); });
  auto tail = tail_reader.join();
  auto errors = error_reader.join();
  if (waited.end == detail::GhEnd::WaitFailed) return std::unexpected(std::string(detail::kWaitFailure));
  if (waited.end == detail::GhEnd::TimedOut) {
    return std::unexpected(std::string("GitHub job log request timed out."));
  }
  if (!tail) return std::unexpected(std::string("Could not read job log."));
  if (!*tail) return std::unexpected(tail->error());
  if (!waited.status.success()) {
    const std::string text = prepared_error_text(errors.value_or(std::string()));
    if (text.find("unknown flag") != std::string::npos ||
        text.find("unknown command") != std::string::npos) {
      return std::unexpected(std::string("This GitHub CLI does not support job log viewing."));
    }
    return std::unexpected(std::string(
        "GitHub could not return this job log. It may still be running, expired, or inaccessible."));
  }
  return HostingRunLog{support::utf8::decode_lossy((*tail)->bytes), (*tail)->truncated};
}

std::expected<HostingRunLog, std::string> GitHubRepositoryAdapter::query_job_log(
    const std::string& repository, std::uint64_t run_id, std::uint64_t job_id) const {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  auto log = run_gh_job_log(*gh, repository, run_id, job_id, limits_);
  if (log) {
    record_gh_capability(*gh, "gh_workflow_job_log", "supported",
                         "GitHub returned a bounded plain-text job log.");
  } else if (message_mentions(log.error(), {"does not support"})) {
    record_gh_capability(*gh, "gh_workflow_job_log", "unsupported",
                         "GitHub CLI does not support the job log command.");
  } else {
    record_gh_capability(
        *gh, "gh_workflow_job_log", "unverified",
        "Job logs could not be verified; check run state, access, network, or log retention.");
  }
  return log;
}

}  // namespace quorvanta::hosting
