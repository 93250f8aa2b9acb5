#pragma once
// The GitHub CLI probe: `gh auth status --active --hostname github.com --json
// hosts`, judged from the first account entry gh reports for github.com; a gh
// that knows neither flag is asked the plain status question instead. No
// token is read: only the JSON status is looked at. Both pipes are drained
// while gh runs, so a gh that prints more than a pipe holds is judged by
// what it printed rather than stalling until the deadline.

#include <expected>
#include <string>
#include <string_view>

#include "tool_compatibility/claude_probe.hpp"

namespace quorvanta::tool_compatibility {

// The detail of the verdict for a gh with no github.com account signed in.
inline constexpr std::string_view kGhNoAccount =
    "No github.com account is configured in GitHub CLI. If using gh for GitHub integration, sign in with `gh auth "
    "login`.";

// A verdict with its detail, or the message of a probe that did not finish.
std::expected<ProbeVerdict, std::string> probe_gh_auth_status(std::string_view executable);

// The verdict for a successful exit's standard output.
ProbeVerdict judge_gh_auth_status(std::string_view output);

// The verdict of the plain `gh auth status --hostname github.com` that a gh
// without the flags above answers: whether it exited successfully, and what
// it printed.
ProbeVerdict judge_plain_gh_auth_status(bool signed_in, std::string_view output);

}  // namespace quorvanta::tool_compatibility
