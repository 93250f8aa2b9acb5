#pragma once
// What the pull-request details panel shows. Each record is written as a JSON
// object with its keys in declaration order; an absent optional value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosting/inbox_records.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting::pr_details {

struct PrComment {
  std::string author;  // "Deleted user" when GitHub names nobody
  std::string body;
  std::string url;
};

// One unresolved review thread with its first comments.
struct PrThread {
  std::string id;
  std::string path;
  std::optional<std::uint64_t> line;
  bool outdated = false;
  std::string side;  // "LEFT" or "RIGHT"
  std::vector<PrComment> comments;
  bool complete = false;
};

struct PrDetails {
  std::string title;
  std::string body;
  std::string head_sha;
  std::string head_branch;
  std::string base_branch;
  std::string state;
  bool draft = false;
  std::optional<std::string> checks;
  std::string mergeable;
  std::optional<std::string> review_decision;
  std::optional<bool> updated_since_review;
  std::optional<std::string> last_review_at;
  std::optional<std::uint64_t> behind_by;
  std::vector<HostingPrReviewer> reviewers;
  bool reviewers_complete = false;
  std::vector<PrThread> threads;
  bool threads_complete = false;
};

Json to_json(const PrComment& comment);
Json to_json(const PrThread& thread);
Json to_json(const PrDetails& details);

}  // namespace quorvanta::hosting::pr_details
