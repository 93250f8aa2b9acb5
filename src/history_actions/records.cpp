/*
 * Writes the shared records as JSON: the repository part is converted first because it alone can
 * fail, so an error leaves before any object is built, while a commit entry is written straight
 * into the caller's value.
 */
#include "history_actions/records.hpp"

namespace quorvanta::history_actions {

std::expected<Json, std::string> to_json(const HistoryActionResult& result) {
  auto repository = repository::write_json(result.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["repository"] = std::move(*repository);
  json["commit"] = result.commit;
  json["output"] = result.output;
  return json;
}

void to_json(Json& json, const RebaseCommit& commit) {
  json = Json::object();
  json["id"] = commit.id;
  json["subject"] = commit.subject;
}

}  // namespace quorvanta::history_actions
