#pragma once
// The hosting commands with `gh` timing of the caller's choice (tests
// shorten the deadlines); register_hosting_commands uses the real timing.

#include "hosting/gh_runner.hpp"

namespace quorvanta::commands {

class CommandRegistry;

void register_hosting_commands_with(CommandRegistry& registry, const hosting::GhRunLimits& limits);

// The pull-request lists (hosting_pull_requests.cpp); part of the above.
void register_hosting_pull_request_commands_with(CommandRegistry& registry,
                                                 const hosting::GhRunLimits& limits);

// Single pull requests and merged ones (hosting_pr_views.cpp); part of the above.
void register_hosting_pr_view_commands_with(CommandRegistry& registry,
                                            const hosting::GhRunLimits& limits);

// The run-workflow form (hosting_workflow_dispatch.cpp); part of the above.
void register_hosting_workflow_dispatch_commands_with(CommandRegistry& registry,
                                                      const hosting::GhRunLimits& limits);

// Pull-request creation, comparisons and linked issues (hosting_pr_creation.cpp).
void register_hosting_pr_creation_commands_with(CommandRegistry& registry,
                                                const hosting::GhRunLimits& limits);

}  // namespace quorvanta::commands
