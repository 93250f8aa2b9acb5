#pragma once
// Elements of GitHub's REST answers as `gh api` prints them, with the members
// the hosting readers use and a few they ignore.

#include <cstdint>
#include <string>
#include <utility>

#include "support/json.hpp"

namespace quorvanta::testing::github {

// The head commit of the pull request whose details and files the tests read.
inline const std::string kPullRequestHead = "0123456789abcdef0123456789abcdef01234567";

// The name also forms the file path, so it has to be usable as a file name: workflow(7, "ci") has
// the path .github/workflows/ci.yml and an API link ending in /7.
inline Json workflow(std::uint64_t id, const std::string& name) {
  return {{"id", id},
          {"node_id", "W_kwDOA" + std::to_string(id)},
          {"name", name},
          {"path", ".github/workflows/" + name + ".yml"},
          {"state", "active"},
          {"created_at", "2024-01-02T03:04:05.000Z"},
          {"updated_at", "2024-01-02T03:04:05.000Z"},
          {"url", "https://api.github.com/repos/o/r/actions/workflows/" + std::to_string(id)},
          {"html_url", "https://github.com/o/r/blob/main/.github/workflows/" + name + ".yml"},
          {"badge_url", "https://github.com/o/r/workflows/" + name + "/badge.svg"}};
}

// `workflow_id` ties the run to an element from `workflow`, but the name and path stay fixed at
// "CI" and ci.yml whatever id is given. The start time is one second after creation, so a reader
// that mixes up the two members gives a visibly different result.
inline Json run(std::uint64_t id, std::uint64_t workflow_id) {
  return {{"id", id},
          {"name", "CI"},
          {"head_branch", "main"},
          {"head_sha", "0123456789abcdef0123456789abcdef01234567"},
          {"path", ".github/workflows/ci.yml"},
          {"run_number", 12},
          {"event", "push"},
          {"status", "completed"},
          {"conclusion", "success"},
          {"workflow_id", workflow_id},
          {"html_url", "https://github.com/o/r/actions/runs/" + std::to_string(id)},
          {"created_at", "2024-01-02T03:04:05Z"},
          {"updated_at", "2024-01-02T03:09:05Z"},
          {"run_attempt", 1},
          {"run_started_at", "2024-01-02T03:04:06Z"}};
}

// The id is offset from the number so that confusing them shows: number 7 has id 1007. For the
// same reason the head and base hashes are forty times "a" and forty times "b". The null `body`
// stands for a pull request without a description.
inline Json pull_request(std::uint64_t number) {
  return {{"url", "https://api.github.com/repos/o/r/pulls/" + std::to_string(number)},
          {"id", 1000 + number},
          {"html_url", "https://github.com/o/r/pull/" + std::to_string(number)},
          {"number", number},
          {"state", "open"},
          {"locked", false},
          {"title", "Fix the thing"},
          {"user", {{"login", "octocat"}, {"id", 1}, {"type", "User"}}},
          {"body", nullptr},
          {"created_at", "2024-01-03T00:00:00Z"},
          {"draft", false},
          {"head", {{"label", "octocat:fix"}, {"ref", "fix"}, {"sha", std::string(40, 'a')}}},
          {"base", {{"label", "o:main"}, {"ref", "main"}, {"sha", std::string(40, 'b')}}}};
}

// A plain open pull request #7 of o/r with this head and nothing reviewed, as
// the details query selects it.
inline Json pull_request_details(const std::string& head) {
  // An empty connection with no further page, shared by the three members below that carry
  // `pageInfo`; `reviews` has only its nodes. A test of paging has to replace the member and set
  // `hasNextPage` itself.
  const Json none = {{"nodes", Json::array()}, {"pageInfo", {{"hasNextPage", false}}}};
  return {{"number", 7},
          {"url", "https://github.com/o/r/pull/7"},
          {"title", "Fix the parser"},
          {"bodyText", "It was broken."},
          {"state", "OPEN"},
          {"isDraft", false},
          {"headRefOid", head},
          {"headRefName", "fix"},
          {"baseRefName", "main"},
          {"mergeable", "MERGEABLE"},
          {"reviewDecision", nullptr},
          {"statusCheckRollup", {{"state", "SUCCESS"}}},
          {"baseRef", {{"compare", {{"behindBy", 3}}}}},
          {"reviews", {{"nodes", Json::array()}}},
          {"latestOpinionatedReviews", none},
          {"reviewRequests", none},
          {"reviewThreads", none}};
}

// Pull request #7 of o/r from "fix" into "main" as the files query reads it.
inline Json files_pull_request(std::uint64_t changed_files, const std::string& base,
                               const std::string& head) {
  // Member names here follow the REST style, such as `html_url` and a nested `head.sha`, unlike
  // the `url` and `headRefOid` of `pull_request_details`. `changed_files` is just the number given
  // and is not checked against any list of files, so a test can make the two disagree.
  return {{"number", 7},
          {"html_url", "https://github.com/o/r/pull/7"},
          {"head", {{"ref", "fix"}, {"sha", head}}},
          {"base", {{"ref", "main"}, {"sha", base}}},
          {"changed_files", changed_files}};
}

// A file of a pull request's files page; a discarded `patch` leaves the member out.
inline Json changed_file(const std::string& path, Json patch, std::uint64_t additions = 1,
                         std::uint64_t deletions = 1, const std::string& status = "modified") {
  // `changes` is derived from the other two counts, so the defaults of 1 and 1 give 2.
  Json element = {{"sha", std::string(40, 'c')},
                  {"filename", path},
                  {"status", status},
                  {"additions", additions},
                  {"deletions", deletions},
                  {"changes", additions + deletions}};
  // Null is not the same as discarded: passing a null patch keeps the member with the value null,
  // so both forms can be tested.
  if (!patch.is_discarded()) element["patch"] = std::move(patch);
  return element;
}

// The number appears in the name too, so steps in one job can be told apart by either member.
inline Json step(std::uint64_t number) {
  return {{"name", "Step " + std::to_string(number)},
          {"status", "completed"},
          {"conclusion", "success"},
          {"number", number},
          {"started_at", "2024-01-02T03:04:07Z"},
          {"completed_at", "2024-01-02T03:04:08Z"}};
}

// Both ids go into the link: job(5, 9) ends in /runs/9/job/5. `completed_at` is null although the
// status is "completed", so readers meet a missing end time by default. The explicit array call
// keeps the single step wrapped in a list, which plain braces around one JSON value do not
// reliably do.
inline Json job(std::uint64_t id, std::uint64_t run_id) {
  return {{"id", id},
          {"run_id", run_id},
          {"head_sha", "0123456789abcdef0123456789abcdef01234567"},
          {"html_url", "https://github.com/o/r/actions/runs/" + std::to_string(run_id) + "/job/" +
                           std::to_string(id)},
          {"status", "completed"},
          {"conclusion", "success"},
          {"started_at", "2024-01-02T03:04:06Z"},
          {"completed_at", nullptr},
          {"name", "build " + std::to_string(id)},
          {"steps", Json::array({step(1)})}};
}

}  // namespace quorvanta::testing::github
