#pragma once
// Readers shared by the run-workflow form and the new-pull-request form: the
// repository's branches or tags page by page, the workflow file, and the
// deployment environments.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/gh_runner.hpp"
#include "hosting/workflow_dispatch_records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

struct WorkflowReferences {
  std::vector<WorkflowDispatchRef> references;  // in GitHub's order
  bool complete = false;                        // false when all ten pages were full
};

// `kind` is "branches" or "tags": up to ten pages of 100.
std::expected<WorkflowReferences, std::string> load_workflow_references(
    const std::filesystem::path& gh, std::string_view slug, std::string_view kind,
    const GhRunLimits& limits = {});

// `gh workflow view <id> --yaml --repo <slug>`, with `--ref <reference>` when given.
std::vector<std::string> workflow_definition_args(std::string_view slug,
                                                  std::string_view workflow_id,
                                                  const std::optional<std::string>& reference);

// The workflow file as `gh` printed it: valid UTF-8, not blank, at most
// 1,048,576 bytes; answered untrimmed.
std::expected<std::string, std::string> checked_workflow_file(std::string bytes);

struct EnvironmentPage {
  std::vector<std::string> names;
  std::uint64_t total_count = 0;
};

// One page of `repos/<slug>/environments`.
std::expected<EnvironmentPage, std::string> parse_workflow_environments(const Json& page);

}  // namespace quorvanta::hosting
