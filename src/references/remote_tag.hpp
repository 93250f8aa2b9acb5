#pragma once
// What the remotes advertise for tag names, as the remote-tag cache keeps it.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvanta::references {

// One tag as one remote advertises it.
struct RemoteTag {
  std::string remote;  // as one line of `git remote`
  std::string target;  // the peeled id when advertised, else the tag's own id
  std::optional<std::int64_t> created_at;
  std::optional<std::string> author_name;
  std::optional<std::string> author_email;

  friend bool operator==(const RemoteTag&, const RemoteTag&) = default;
};

// Tag name (without "refs/tags/") to one entry per advertising remote, in
// `git remote` order.
using RemoteTagMap = std::unordered_map<std::string, std::vector<RemoteTag>>;

}  // namespace quorvanta::references
