#pragma once
// The one place that starts `gh`: every hosting read and change on GitHub is
// a `gh` run under a deadline, with bounded output and every way of failing
// turned into a finished message for the user.
//
// `gh` leads a process group of its own. At a deadline, or when its state
// cannot be read, the whole group is killed before the readers are joined, so
// no descendant holding a pipe can keep the call alive; the deadline also
// bounds the wait for the pipes to close after `gh` itself has exited.
// Nothing `gh` printed on standard error, nor its arguments or environment,
// reaches the user or the diagnostics log.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::hosting {

// The timing of `gh` runs; only tests shorten it.
struct GhRunLimits {
  std::chrono::milliseconds poll_interval{30};
  std::chrono::milliseconds api_deadline{std::chrono::seconds(20)};
  std::chrono::milliseconds workflow_deadline{std::chrono::seconds(20)};
  std::chrono::milliseconds job_log_deadline{std::chrono::seconds(40)};
  std::chrono::milliseconds inbox_deadline{std::chrono::seconds(20)};
  std::chrono::milliseconds pr_details_deadline{std::chrono::seconds(60)};
  std::chrono::milliseconds pr_comparisons_deadline{std::chrono::seconds(60)};
  std::chrono::milliseconds linked_tickets_deadline{std::chrono::seconds(60)};
  std::chrono::milliseconds merged_prs_deadline{std::chrono::seconds(20)};
  // How long the files of one pull request are paged; a page already asked
  // for is still read.
  std::chrono::milliseconds pr_files_paging{std::chrono::seconds(120)};
};

// `gh api <endpoint>`: standard output parsed as one JSON document; standard
// error goes to the null device.
std::expected<Json, std::string> run_gh_api(const std::filesystem::path& gh,
                                            const std::string& endpoint,
                                            const GhRunLimits& limits = {});

// `gh api graphql -f query=<query>` under the caller's deadline; an answer
// whose `errors` is a non-empty array fails with the classified message.
std::expected<Json, std::string> run_gh_graphql(const std::filesystem::path& gh,
                                                const std::string& query,
                                                std::chrono::milliseconds deadline,
                                                const GhRunLimits& limits = {});

// Any other `gh` command line, with an optional body on standard input;
// answers standard output unparsed. `mutating` (the command may change
// something on GitHub) only chooses the time-out message.
std::expected<std::string, std::string> run_gh_workflow_command(
    const std::filesystem::path& gh, const std::vector<std::string>& arguments,
    const std::optional<std::string>& body, bool mutating, const GhRunLimits& limits = {});

// "GraphQL: " and the string `message` members of the elements of a GraphQL
// answer's `errors`, in order, joined by one blank; nothing unless `errors`
// is a non-empty array.
std::optional<std::string> graphql_error_text(const Json& document);

inline constexpr std::string_view kGhNotFoundMessage =
    "GitHub CLI was not found. Install gh and sign in to github.com.";

}  // namespace quorvanta::hosting
