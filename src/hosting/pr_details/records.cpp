#include "hosting/pr_details/records.hpp"

#include "hosting/detail/record_writing.hpp"

namespace quorvanta::hosting::pr_details {

using hosting::detail::list;
using hosting::detail::or_null;

Json to_json(const PrComment& comment) {
  Json json = Json::object();
  json["author"] = comment.author;
  json["body"] = comment.body;
  json["url"] = comment.url;
  return json;
}

Json to_json(const PrThread& thread) {
  Json json = Json::object();
  json["id"] = thread.id;
  json["path"] = thread.path;
  json["line"] = or_null(thread.line);
  json["outdated"] = thread.outdated;
  json["side"] = thread.side;
  json["comments"] = list(thread.comments);
  json["complete"] = thread.complete;
  return json;
}

Json to_json(const PrDetails& details) {
  Json json = Json::object();
  json["title"] = details.title;
  json["body"] = details.body;
  json["headSha"] = details.head_sha;
  json["headBranch"] = details.head_branch;
  json["baseBranch"] = details.base_branch;
  json["state"] = details.state;
  json["draft"] = details.draft;
  json["checks"] = or_null(details.checks);
  json["mergeable"] = details.mergeable;
  json["reviewDecision"] = or_null(details.review_decision);
  json["updatedSinceReview"] = or_null(details.updated_since_review);
  json["lastReviewAt"] = or_null(details.last_review_at);
  json["behindBy"] = or_null(details.behind_by);
  json["reviewers"] = list(details.reviewers);
  json["reviewersComplete"] = details.reviewers_complete;
  json["threads"] = list(details.threads);
  json["threadsComplete"] = details.threads_complete;
  return json;
}

}  // namespace quorvanta::hosting::pr_details
