#pragma once
// A workflow run with its jobs and steps, and on request the run's workflow
// file as it stood at the run's head commit with the local reusable
// workflows that file calls.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosting/gh_runner.hpp"
#include "hosting/records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

// One page's `jobs` array; every job must belong to the run.
std::expected<std::vector<HostingRunJob>, std::string> parse_run_jobs(const Json& jobs,
                                                                      std::uint64_t run_id);

struct WorkflowSources {
  std::optional<std::string> main;
  std::map<std::string, std::string> reusable;  // path as written after `uses:`
};

// The run's workflow file and up to eight local reusable workflows it calls,
// read at the run's `head_sha`. Never fails: what cannot be read is left out.
WorkflowSources load_run_workflow_sources(const std::filesystem::path& gh,
                                          const std::string& repository, const Json& run_document,
                                          const GhRunLimits& limits = {});

// The text of a workflow file at a commit; nothing, without starting `gh`,
// for a path outside `.github/workflows/` or a commit id that is not 40
// hexadecimal digits, and nothing when `gh` fails or the text is empty, over
// 1 MiB or not UTF-8.
std::optional<std::string> load_workflow_source_at_sha(const std::filesystem::path& gh,
                                                       const std::string& repository,
                                                       const std::string& path,
                                                       const std::string& commit,
                                                       const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting
