/*
 * Turns log entries into JSON text and back. Writing goes through to_json, which the JSON library
 * calls for each entry pushed into the list; reading parses the text strictly, then takes each
 * entry apart field by field. Reading is all or nothing: the first bad field ends it with an error
 * text, and no partial list is returned. The key names in to_json and parse_entry have to stay in
 * step, as nothing here checks one against the other.
 */
#include "git_operation_log/persisted_log.hpp"

#include <fmt/format.h>

namespace quorvanta::git_operation_log {

void to_json(Json& json, const GitOperationLogEntry& entry) {
  json = Json::object();
  json["id"] = entry.id;
  json["repositoryPath"] = entry.repository_path;
  json["command"] = entry.command;
  json["succeeded"] = entry.succeeded;
  json["output"] = entry.output;
  json["finishedAt"] = entry.finished_at;
  json["automatic"] = entry.automatic;
  json["completed"] = entry.completed;
}

namespace detail {
namespace {

using support::json::field;

std::expected<GitOperationLogEntry, std::string> parse_entry(const Json& object) {
  if (!object.is_object()) return std::unexpected(std::string("expected an entry object"));
  auto id = field<std::uint64_t>(object, "id");
  if (!id) return std::unexpected(id.error());
  auto repository_path = field<std::string>(object, "repositoryPath");
  if (!repository_path) return std::unexpected(repository_path.error());
  auto command = field<std::string>(object, "command");
  if (!command) return std::unexpected(command.error());
  auto succeeded = field<bool>(object, "succeeded");
  if (!succeeded) return std::unexpected(succeeded.error());
  auto output = field<std::string>(object, "output");
  if (!output) return std::unexpected(output.error());
  auto finished_at = field<std::uint64_t>(object, "finishedAt");
  if (!finished_at) return std::unexpected(finished_at.error());
  // This field and completed have defaults, so an entry without them still loads. A missing
  // completed reads as true, which keeps the store from marking such an entry as interrupted.
  auto automatic = field<bool>(object, "automatic", false);
  if (!automatic) return std::unexpected(automatic.error());
  auto completed = field<bool>(object, "completed", true);
  if (!completed) return std::unexpected(completed.error());
  return GitOperationLogEntry{*id,
                              std::move(*repository_path),
                              std::move(*command),
                              *succeeded,
                              std::move(*output),
                              *finished_at,
                              *automatic,
                              *completed};
}

}  // namespace

std::expected<std::vector<GitOperationLogEntry>, std::string> parse_persisted_log(
    std::string_view text) {
  auto document = support::json::parse_strict(text);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) return std::unexpected(std::string("expected a JSON object"));
  // Only the type matters here: the number is not compared with anything, so a 2 loads just like a
  // 1.
  if (auto version = field<std::uint32_t>(*document, "version", 1); !version) {
    return std::unexpected(version.error());
  }
  std::vector<GitOperationLogEntry> entries;
  const auto found = document->find("entries");
  // A document without the key is an empty log, not an error.
  if (found == document->end()) return entries;
  if (!found->is_array()) {
    return std::unexpected(
        support::json::describe(support::json::FieldProblem::WrongType, "entries", "an array"));
  }
  entries.reserve(found->size());
  for (std::size_t index = 0; index < found->size(); ++index) {
    auto entry = parse_entry((*found)[index]);
    // The index counts from 0, so a fault in the second entry is reported as "entry 1: ...".
    if (!entry) return std::unexpected(fmt::format("entry {}: {}", index, entry.error()));
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string serialize_persisted_log(const std::deque<GitOperationLogEntry>& entries) {
  Json document = Json::object();
  document["version"] = 1;
  // The assignment yields a reference to the element inside document, so the pushes below fill the
  // document itself and not a copy.
  Json& list = document["entries"] = Json::array();
  for (const auto& entry : entries) list.push_back(entry);
  return support::json::to_pretty_text(document);
}

}  // namespace detail
}  // namespace quorvanta::git_operation_log
