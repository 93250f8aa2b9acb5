#pragma once
// One listed reference: a local branch, a remote-tracking branch or a tag,
// with its target, upstream counts and tip or tag metadata.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reference_filter/reference_kind.hpp"
#include "support/json.hpp"

namespace quorvanta::references {

using reference_filter::ReferenceKind;

struct RepositoryReference {
  std::string full_name;     // refs/heads/main
  std::string display_name;  // main, origin/main, v1.0
  ReferenceKind kind = ReferenceKind::Branch;
  std::string target;                       // for an annotated tag, the tag object
  std::optional<std::string> peeled_target; // annotated tags: the tagged object
  std::optional<std::string> upstream;      // local branches: %(upstream:short)
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  bool local = true;
  std::vector<std::string> remote_names;  // tags: remotes with the same tag at the same commit
  std::optional<std::int64_t> tag_created_at;
  std::optional<std::string> tag_author_name;
  std::optional<std::string> tag_author_email;
  std::optional<std::int64_t> head_authored_at;
  std::optional<std::string> head_author_name;
  std::optional<std::string> head_author_email;

  friend bool operator==(const RepositoryReference&, const RepositoryReference&) = default;
};

void to_json(Json& json, const RepositoryReference& reference);

}  // namespace quorvanta::references
