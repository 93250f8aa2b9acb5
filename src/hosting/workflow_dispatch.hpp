#pragma once
// The run-workflow form's reads and the manual dispatch itself. Each finds
// `gh` first and records what its run showed of `gh` as an observation.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "hosting/gh_runner.hpp"
#include "hosting/workflow_dispatch_records.hpp"

namespace quorvanta::hosting {

// The workflow file's YAML text.
std::expected<std::string, std::string> query_workflow_manual_dispatch(
    std::string_view slug, std::uint64_t workflow_id, const GhRunLimits& limits = {});

// `reference` has passed validate_workflow_definition_reference; with one,
// no branches are read.
std::expected<WorkflowDispatchDefinition, std::string> query_workflow_dispatch_definition(
    std::string_view slug, std::uint64_t workflow_id, const std::optional<std::string>& reference,
    const GhRunLimits& limits = {});

std::expected<WorkflowDispatchTags, std::string> query_workflow_dispatch_tags(
    std::string_view slug, const GhRunLimits& limits = {});

std::expected<WorkflowEnvironments, std::string> query_workflow_environments(
    std::string_view slug, const GhRunLimits& limits = {});

// Sends the checked request body; answers the started run's page when
// GitHub's answer names one of this repository's runs.
std::expected<std::optional<std::string>, std::string> dispatch_hosting_workflow(
    std::string_view slug, std::uint64_t workflow_id, const std::string& body,
    const GhRunLimits& limits = {});

}  // namespace quorvanta::hosting
