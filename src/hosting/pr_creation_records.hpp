#pragma once
// The new-pull-request form: what it offers, what it sends and what the
// creation answers. Each record is written as a JSON object with its keys in
// declaration order; an absent optional value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosting/records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting {

struct PullRequestCreationInput {
  std::string head;  // source branch, without an owner
  std::string base;  // target branch
  std::string title;
  std::string body;
  bool draft = false;
};

struct PullRequestCreationOptions {
  std::string default_branch;
  std::vector<std::string> branches;
  bool branches_complete = false;
  std::vector<HostingPullRequest> open_pull_requests;
  bool pull_requests_complete = false;
};

struct PullRequestCreationResult {
  std::optional<std::uint64_t> number;
  std::string url;
  bool created = false;   // false when an open pull request already joined the branches
  bool verified = false;  // the answer's identity passed every check

  bool operator==(const PullRequestCreationResult&) const = default;
};

Json to_json(const PullRequestCreationOptions& options);
Json to_json(const PullRequestCreationResult& result);

}  // namespace quorvanta::hosting
