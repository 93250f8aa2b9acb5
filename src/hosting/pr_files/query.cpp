/*
 * Reads a pull request, then its changed files page by page, then the pull request again, and
 * accepts the list only if both reads agree. FilesRequest carries the arguments through these
 * steps, and the public function turns its outcome into an observation about `gh`. Running out of
 * pages or time is no error: the files read so far are returned and marked incomplete.
 */
#include "hosting/pr_files/query.hpp"

#include <chrono>
#include <set>

#include <fmt/format.h>

#include "hosting/gh_observation.hpp"
#include "hosting/pr_files/file_reading.hpp"
#include "process_environment/process_environment.hpp"
#include "support/failure.hpp"

namespace quorvanta::hosting::pr_files {
namespace {

constexpr std::string_view kCapability = "gh_pr_files";
constexpr std::string_view kUnverifiedDetail =
    "Pull request files could not be verified; check access, network, comparison changes, or "
    "response compatibility.";
constexpr std::size_t kPageSize = 100;
// With 100 files a page, at most 3,000 files are read.
constexpr std::uint64_t kLastPage = 30;

using support::failure;

// Holds references and views of the caller's arguments, so it must not outlive the call that
// builds it.
struct FilesRequest {
  const std::filesystem::path& gh;
  std::string_view slug;
  std::string_view head_sha;
  std::uint64_t number;
  const GhRunLimits& limits;

  [[nodiscard]] std::string pull_endpoint() const {
    return fmt::format("repos/{}/pulls/{}", slug, number);
  }

  [[nodiscard]] std::expected<PullRequestIdentity, std::string> read_pull() const {
    auto pull = run_gh_api(gh, pull_endpoint(), limits);
    if (!pull) return std::unexpected(pull.error());
    return validate_identity(*pull, slug, number, head_sha);
  }

  // Pages of 100 until the count is reached, a page comes back short, 30
  // pages are read or the paging time is over.
  [[nodiscard]] std::expected<std::vector<PrFile>, std::string> read_files(
      std::uint64_t changed_files) const {
    std::vector<PrFile> files;
    std::set<std::string> seen;
    // One budget for all pages, so early files can use up what later patches would need.
    std::uint64_t budget = kPatchBudget;
    const auto deadline = std::chrono::steady_clock::now() + limits.pr_files_paging;
    for (std::uint64_t page = 1;;) {
      // A count of 0 ends the loop before any request, and 200 files end it after two pages,
      // without asking for an empty third.
      if (files.size() >= changed_files) break;
      // Looked at only between pages; a page already requested is not cut short here.
      if (std::chrono::steady_clock::now() > deadline) break;
      auto elements =
          run_gh_api(gh, fmt::format("{}/files?per_page=100&page={}", pull_endpoint(), page), limits);
      if (!elements) return std::unexpected(elements.error());
      if (!elements->is_array()) return failure("GitHub returned an unexpected changed-file list.");
      if (elements->empty()) break;
      ++page;
      for (const Json& element : *elements) {
        auto file = parse_file(element, budget);
        if (!file) return std::unexpected(file.error());
        // A repeated path, on the same page or a later one, would distort the comparison with
        // changed_files, so it fails the read.
        if (!seen.insert(file->path).second) {
          return failure("GitHub returned an unexpected duplicate file.");
        }
        files.push_back(std::move(*file));
      }
      // `page` already names the next page here: after the 30th it is 31, which ends the loop.
      if (elements->size() < kPageSize || page > kLastPage) break;
    }
    return files;
  }

  [[nodiscard]] std::expected<PrFiles, std::string> read() const {
    auto first = read_pull();
    if (!first) return std::unexpected(first.error());
    auto files = read_files(first->changed_files);
    if (!files) return std::unexpected(files.error());
    // This read checks the head again too, so a push during the paging is caught here; the base
    // and the count are compared below.
    auto second = read_pull();
    if (!second) return std::unexpected(second.error());
    if (second->base_sha != first->base_sha || second->changed_files != first->changed_files) {
      return failure(
          "The pull request comparison changed while loading. Refresh its details and try again.");
    }
    // The loop adds whole pages, so it can overshoot: a count of 150 with pages of 100 and 60
    // gives 160.
    if (files->size() > first->changed_files) {
      return failure("GitHub returned an unexpected file count.");
    }
    // Worked out before the list is moved into the result.
    const bool complete = files->size() == first->changed_files;
    return PrFiles{std::string(head_sha), std::move(first->base_sha), std::move(*files),
                   first->changed_files, complete};
  }
};

}  // namespace

std::expected<PrFiles, std::string> query_hosting_pr_files(std::string_view slug,
                                                           std::string_view head_sha,
                                                           std::uint64_t number,
                                                           const GhRunLimits& limits) {
  const auto gh = process_environment::gh_executable();
  if (!gh) return std::unexpected(std::string(kGhNotFoundMessage));
  auto files = FilesRequest{*gh, slug, head_sha, number, limits}.read();
  // A comparison that changed during the read mentions neither word, so it is recorded as
  // unverified, not unsupported.
  if (files) {
    record_gh_capability(*gh, kCapability, "supported",
                         "Pull request identity, file pagination, statuses, patches, and revision "
                         "consistency passed validation.");
  } else if (message_mentions(files.error(), {"missing", "unexpected"})) {
    record_gh_capability(*gh, kCapability, "unsupported", kUnverifiedDetail);
  } else {
    record_gh_capability(*gh, kCapability, "unverified", kUnverifiedDetail);
  }
  return files;
}

}  // namespace quorvanta::hosting::pr_files
