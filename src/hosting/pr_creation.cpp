#include "hosting/pr_creation.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <vector>

#include "hosting/gh_observation.hpp"
#include "hosting/pr_creation_input.hpp"
#include "hosting/provider_adapter.hpp"
#include "hosting/response_fields.hpp"
#include "hosting/snapshot.hpp"
#include "hosting/workflow_references.hpp"
#include "process_environment/process_environment.hpp"
#include "support/ascii.hpp"
#include "support/failure.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr int kOpenPullPageLimit = 10;
constexpr std::size_t kOpenPullPageSize = 100;
constexpr std::string_view kCreateCheck = "gh_pr_create";

using support::failure;

std::expected<PullRequestCreationOptions, std::string> read_options(
    const std::filesystem::path& gh, std::string_view slug, const GhRunLimits& limits) {
  auto repository = run_gh_api(gh, fmt::format("repos/{}", slug), limits);
  if (!repository) return std::unexpected(repository.error());
  auto default_branch = required_string(*repository, "default_branch", "repository");
  if (!default_branch) return std::unexpected(default_branch.error());
  if (default_branch->empty()) return failure("GitHub returned an empty default branch.");
  auto branches = load_workflow_references(gh, slug, "branches", limits);
  if (!branches) return std::unexpected(branches.error());
  PullRequestCreationOptions options{std::move(*default_branch), {}, branches->complete, {}, false};
  for (auto& reference : branches->references) options.branches.push_back(std::move(reference.name));
  for (int page = 1; page <= kOpenPullPageLimit; ++page) {
    auto document = run_gh_api(
        gh, fmt::format("repos/{}/pulls?state=open&per_page=100&page={}", slug, page), limits);
    if (!document) return std::unexpected(document.error());
    auto pulls = parse_pull_requests(*document);
    if (!pulls) return std::unexpected(pulls.error());
    const std::size_t read = pulls->size();
    for (auto& pull : *pulls) options.open_pull_requests.push_back(std::move(pull));
    if (read < kOpenPullPageSize) {
      options.pull_requests_complete = true;
      break;
    }
  }
  return options;
}

// The open pull request that already joins the branches, if there is one.
std::expected<std::optional<PullRequestCreationResult>, std::string> existing_pull_request(
    const std::filesystem::path& gh, std::string_view slug, const PullRequestCreationInput& input,
    const GhRunLimits& limits) {
  const auto owner = slug.substr(0, slug.find('/'));
  const auto endpoint = fmt::format("repos/{}/pulls?state=open&head={}&base={}&per_page=100", slug,
                                    encode_pr_query(fmt::format("{}:{}", owner, input.head)),
                                    encode_pr_query(input.base));
  auto document = run_gh_api(gh, endpoint, limits);
  if (!document) return std::unexpected(document.error());
  if (!document->is_array()) return failure("GitHub returned unexpected existing pull request data.");
  if (document->empty()) return std::optional<PullRequestCreationResult>();
  auto existing = parse_pr_creation_result(document->front(), slug, input, false);
  if (!existing) {
    return failure(
        "GitHub returned an unfamiliar existing pull request. Check GitHub before creating "
        "another.");
  }
  return existing;
}

// Members sorted by name, compact, the title without surrounding white space.
std::string creation_body(const PullRequestCreationInput& input) {
  nlohmann::json body = {{"base", input.base},
                         {"body", input.body},
                         {"draft", input.draft},
                         {"head", input.head},
                         {"title", std::string(support::utf8::trim(input.title))}};
  return body.dump(-1, ' ', false);
}

// The second word of the status line `gh --include` printed first.
bool status_is_created(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start < line.size();) {
    const auto begin = line.find_first_not_of(" \t\f\v\r", start);
    if (begin == std::string_view::npos) break;
    const auto end = line.find_first_of(" \t\f\v\r", begin);
    words.push_back(line.substr(begin, end - begin));
    start = end == std::string_view::npos ? line.size() : end;
  }
  return words.size() >= 2 && words[1] == "201";
}

// What follows the headers, when there is a blank line after them.
std::optional<std::string_view> response_body(std::string_view text) {
  for (const std::string_view separator : {"\r\n\r\n", "\n\n"}) {
    if (const auto at = text.find(separator); at != std::string_view::npos) {
      return text.substr(at + separator.size());
    }
  }
  return std::nullopt;
}

std::expected<PullRequestCreationResult, std::string> create(const std::filesystem::path& gh,
                                                             std::string_view slug,
                                                             const PullRequestCreationInput& input,
                                                             const GhRunLimits& limits) {
  auto existing = existing_pull_request(gh, slug, input, limits);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return std::move(**existing);

  auto output = run_gh_workflow_command(
      gh, {"api", "--include", "-X", "POST", fmt::format("repos/{}/pulls", slug), "--input", "-"},
      creation_body(input), true, limits);
  if (!output) {
    record_gh_capability(gh, kCreateCheck,
                         message_mentions(output.error(), {"does not support"}) ? "unsupported"
                                                                                : "unverified",
                         "Pull request creation could not be verified.");
    if (message_mentions(output.error(), {"timed out"})) {
      return failure(
          "Pull request creation timed out and may have been accepted. Check GitHub before "
          "retrying.");
    }
    return failure(
        "GitHub could not create the pull request. Check sign-in, repository access, that the "
        "source branch is pushed, and that it has changes against the target. Check GitHub for an "
        "existing PR before retrying.");
  }
  const auto text = support::utf8::decode_lossy(*output);
  if (!status_is_created(text)) {
    return failure("GitHub returned an unexpected creation status. Check GitHub before retrying.");
  }
  if (const auto body = response_body(text)) {
    const auto document = Json::parse(*body, nullptr, false);
    if (!document.is_discarded()) {
      if (auto created = parse_pr_creation_result(document, slug, input, true)) {
        record_gh_capability(gh, kCreateCheck, "supported",
                             "GitHub accepted creation and the PR identity passed validation.");
        return std::move(*created);
      }
    }
  }
  record_gh_capability(
      gh, kCreateCheck, "unverified",
      "GitHub accepted creation with an unfamiliar body. Check GitHub before another submission.");
  return PullRequestCreationResult{std::nullopt, fmt::format("https://github.com/{}/pulls", slug),
                                   true, false};
}

bool text_at(const Json& value, std::initializer_list<std::string_view> path,
             const std::function<bool(const std::string&)>& accept) {
  const Json* found = member_at(value, path);
  return found != nullptr && found->is_string() && accept(found->get<std::string>());
}

}  // namespace

std::optional<PullRequestCreationResult> parse_pr_creation_result(
    const Json& pull, std::string_view slug, const PullRequestCreationInput& input, bool created) {
  const auto number = optional_u64(pull, "number");
  const auto url = optional_string(pull, "html_url");
  if (!number || !url || *number == 0) return std::nullopt;
  if (optional_string(pull, "state") != "open") return std::nullopt;
  if (!support::ascii::equals_ignoring_case(*url,
                                            fmt::format("https://github.com/{}/pull/{}", slug, *number))) {
    return std::nullopt;
  }
  const auto same_repository = [&](const std::string& name) {
    return support::ascii::equals_ignoring_case(name, slug);
  };
  if (!text_at(pull, {"base", "repo", "full_name"}, same_repository) ||
      !text_at(pull, {"head", "ref"}, [&](const std::string& ref) { return ref == input.head; }) ||
      !text_at(pull, {"base", "ref"}, [&](const std::string& ref) { return ref == input.base; }) ||
      !text_at(pull, {"head", "repo", "full_name"}, same_repository)) {
    return std::nullopt;
  }
  return PullRequestCreationResult{*number, *url, created, true};
}

std::expected<PullRequestCreationOptions, std::string> query_github_pr_creation_options(
    std::string_view slug, const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  auto options = read_options(*gh, slug, limits);
  record_gh_capability(*gh, "gh_pr_creation_options", options ? "supported" : "unverified",
                       "Pull request branch and existing-PR options are validated when the "
                       "creation form opens.");
  return options;
}

std::expected<PullRequestCreationResult, std::string> create_github_pull_request(
    std::string_view slug, const PullRequestCreationInput& input, const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return failure(kGhNotFoundMessage);
  return create(*gh, slug, input, limits);
}

std::expected<PullRequestCreationOptions, std::string>
GitHubRepositoryAdapter::query_pr_creation_options(const std::string& repository) const {
  return query_github_pr_creation_options(repository, limits_);
}

std::expected<PullRequestCreationResult, std::string> GitHubRepositoryAdapter::create_pull_request(
    const std::string& repository, const PullRequestCreationInput& input) const {
  return create_github_pull_request(repository, input, limits_);
}

}  // namespace quorvanta::hosting
