#include "hosting/run_actions.hpp"

#include <vector>

#include "hosting/gh_observation.hpp"
#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

struct ActionTexts {
  std::string_view capability_id;
  std::string_view accepted_status;
  std::string_view accepted_detail;
  std::string_view failed_detail;
  std::string_view unexpected_detail;
  std::string_view unexpected_message;
};

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  std::size_t position = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  while (position < line.size()) {
    while (position < line.size() && blank(line[position])) ++position;
    const auto start = position;
    while (position < line.size() && !blank(line[position])) ++position;
    if (position > start) found.push_back(line.substr(start, position - start));
  }
  return found;
}

// Runs the POST and records the outcome; the failure is the runner's message
// as it came.
std::expected<void, std::string> post_action(const std::string& endpoint, const ActionTexts& texts,
                                             const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  auto output = run_gh_workflow_command(*gh, {"api", "--include", "-X", "POST", endpoint},
                                        std::nullopt, /*mutating=*/true, limits);
  if (!output) {
    const bool unsupported = message_mentions(output.error(), {"does not support"});
    record_gh_capability(*gh, texts.capability_id, unsupported ? "unsupported" : "unverified",
                         texts.failed_detail);
    return std::unexpected(std::move(output.error()));
  }
  if (!status_line_accepts(*output, texts.accepted_status)) {
    record_gh_capability(*gh, texts.capability_id, "unverified", texts.unexpected_detail);
    return std::unexpected(std::string(texts.unexpected_message));
  }
  record_gh_capability(*gh, texts.capability_id, "supported", texts.accepted_detail);
  return {};
}

std::string reworded_for_rerun(std::string message) {
  if (message_mentions(message, {"could not cancel the run"})) {
    return "GitHub could not rerun this run. It may be active or ineligible for rerun.";
  }
  if (message_mentions(message, {"rejected this run"})) {
    return "GitHub rejected this rerun. Check the run's age and rerun limit on GitHub.";
  }
  if (message_mentions(message, {"could not find this workflow or branch"})) {
    return "GitHub could not find this run. Check repository access and whether the run still "
           "exists.";
  }
  return message;
}

std::string runs_endpoint(const std::string& repository, std::uint64_t run_id) {
  return "repos/" + repository + "/actions/runs/" + std::to_string(run_id) + "/";
}

}  // namespace

bool status_line_accepts(std::string_view output, std::string_view status) {
  if (!support::utf8::is_valid(output)) return false;
  std::string_view line = output.substr(0, output.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto parts = words(line);
  return parts.size() >= 2 && parts[0].size() >= 5 && parts[0].starts_with("HTTP/") &&
         parts[1] == status;
}

std::expected<void, std::string> rerun_workflow_run(const std::string& repository,
                                                    std::uint64_t run_id, RerunRequest request,
                                                    const GhRunLimits& limits) {
  const ActionTexts texts{
      request.capability_id,
      "201",
      "GitHub accepted a workflow run rerun.",
      "GitHub workflow rerun could not be verified. Check CLI support, sign-in, Actions write "
      "access, and run eligibility.",
      "GitHub rerun returned an unexpected status line.",
      "GitHub returned an unexpected rerun response. Check the run before retrying.",
  };
  auto outcome = post_action(runs_endpoint(repository, run_id) + std::string(request.path_segment),
                             texts, limits);
  if (!outcome) {
    return std::unexpected(reworded_for_rerun(std::move(outcome.error())));
  }
  return outcome;
}

std::expected<void, std::string> cancel_workflow_run(const std::string& repository,
                                                     std::uint64_t run_id,
                                                     const GhRunLimits& limits) {
  const ActionTexts texts{
      "gh_workflow_cancel",
      "202",
      "GitHub accepted a workflow run cancellation.",
      "GitHub workflow cancellation could not be verified. Check CLI support, sign-in, and "
      "Actions write access.",
      "GitHub cancellation returned an unexpected status line.",
      "GitHub returned an unexpected cancellation response. Check the run before retrying.",
  };
  return post_action(runs_endpoint(repository, run_id) + "cancel", texts, limits);
}

}  // namespace quorvanta::hosting
