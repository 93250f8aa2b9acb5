#include <re2/re2.h>

#include <algorithm>

#include "hosting/response_fields.hpp"
#include "hosting/run_details.hpp"
#include "support/utf8.hpp"

namespace quorvanta::hosting {
namespace {

constexpr std::size_t kMaxReusableWorkflows = 8;
constexpr std::size_t kMaxWorkflowBytes = 1'048'576;
constexpr std::string_view kWorkflowDirectory = ".github/workflows/";

bool safe_workflow_path(std::string_view path) {
  if (path.size() < kWorkflowDirectory.size() || !path.starts_with(kWorkflowDirectory)) return false;
  if (!path.ends_with(".yml") && !path.ends_with(".yaml")) return false;
  const bool allowed_bytes = std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '/' || c == '_';
  });
  if (!allowed_bytes) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

bool full_commit_id(std::string_view commit) {
  return commit.size() == 40 && std::all_of(commit.begin(), commit.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

const RE2& local_uses_line() {
  static const RE2 pattern(
      R"re((?m)^\s*uses:\s*['"]?(\./\.github/workflows/[A-Za-z0-9._/-]+\.ya?ml)['"]?(?:\s+#.*)?\s*$)re");
  return pattern;
}

}  // namespace

std::optional<std::string> load_workflow_source_at_sha(const std::filesystem::path& gh,
                                                       const std::string& repository,
                                                       const std::string& path,
                                                       const std::string& commit,
                                                       const GhRunLimits& limits) {
  if (!safe_workflow_path(path) || !full_commit_id(commit)) return std::nullopt;
  auto output = run_gh_workflow_command(
      gh,
      {"api", "repos/" + repository + "/contents/" + path + "?ref=" + commit, "-H",
       "Accept: application/vnd.github.raw+json"},
      std::nullopt, /*mutating=*/false, limits);
  if (!output || output->empty() || output->size() > kMaxWorkflowBytes ||
      !support::utf8::is_valid(*output)) {
    return std::nullopt;
  }
  return std::move(*output);
}

WorkflowSources load_run_workflow_sources(const std::filesystem::path& gh,
                                          const std::string& repository, const Json& run_document,
                                          const GhRunLimits& limits) {
  WorkflowSources sources;
  const auto path = optional_string(run_document, "path");
  const auto head_sha = optional_string(run_document, "head_sha");
  if (!path || !head_sha) return sources;
  const std::string workflow_path = path->substr(0, path->find('@'));
  sources.main = load_workflow_source_at_sha(gh, repository, workflow_path, *head_sha, limits);
  if (!sources.main) return sources;

  const re2::StringPiece text(*sources.main);
  re2::StringPiece match[2];
  std::size_t position = 0;
  while (position < text.size() &&
         local_uses_line().Match(text, position, text.size(), RE2::UNANCHORED, match, 2)) {
    position = static_cast<std::size_t>(match[0].data() - text.data()) + std::max<std::size_t>(match[0].size(), 1);
    const std::string uses_path(match[1].data(), match[1].size());
    if (sources.reusable.contains(uses_path) || sources.reusable.size() >= kMaxReusableWorkflows) {
      continue;
    }
    if (auto found = load_workflow_source_at_sha(gh, repository, uses_path.substr(2), *head_sha, limits)) {
      sources.reusable.emplace(uses_path, std::move(*found));
    }
  }
  return sources;
}

}  // namespace quorvanta::hosting
