/*
 * Turns one listed reference into a JSON object with camelCase keys.
 */
#include "references/repository_reference.hpp"

namespace quorvanta::references {
namespace {

// An absent value becomes null instead of a missing key, so each object has the same set of keys.
template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

void to_json(Json& json, const RepositoryReference& reference) {
  // Starts from an empty object, so nothing the caller's value held before remains. Counts and
  // remote names are written even when zero or empty, unlike the optional fields, which can be
  // null.
  json = Json::object();
  json["fullName"] = reference.full_name;
  json["displayName"] = reference.display_name;
  json["kind"] = reference.kind;
  json["target"] = reference.target;
  json["peeledTarget"] = optional_json(reference.peeled_target);
  json["upstream"] = optional_json(reference.upstream);
  json["ahead"] = reference.ahead;
  json["behind"] = reference.behind;
  json["local"] = reference.local;
  json["remoteNames"] = reference.remote_names;
  json["tagCreatedAt"] = optional_json(reference.tag_created_at);
  json["tagAuthorName"] = optional_json(reference.tag_author_name);
  json["tagAuthorEmail"] = optional_json(reference.tag_author_email);
  json["headAuthoredAt"] = optional_json(reference.head_authored_at);
  json["headAuthorName"] = optional_json(reference.head_author_name);
  json["headAuthorEmail"] = optional_json(reference.head_author_email);
}

}  // namespace quorvanta::references
