#pragma once
// Re-running and cancelling a workflow run: one `gh api --include` POST each,
// accepted only when GitHub's HTTP status line carries the expected status.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "hosting/gh_runner.hpp"

namespace quorvanta::hosting {

// What a rerun asks for: all jobs ("rerun") or the failed ones
// ("rerun-failed-jobs"), and the capability id the outcome is recorded under.
struct RerunRequest {
  std::string_view path_segment;
  std::string_view capability_id;
};

std::expected<void, std::string> rerun_workflow_run(const std::string& repository,
                                                    std::uint64_t run_id, RerunRequest request,
                                                    const GhRunLimits& limits = {});

std::expected<void, std::string> cancel_workflow_run(const std::string& repository,
                                                     std::uint64_t run_id,
                                                     const GhRunLimits& limits = {});

// True when the first line of the output is an HTTP status line ("HTTP/..."
// as its first word) whose status is exactly `status`.
bool status_line_accepts(std::string_view output, std::string_view status);

}  // namespace quorvanta::hosting
