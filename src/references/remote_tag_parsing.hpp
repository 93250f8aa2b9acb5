#pragma once
// Readers of what a remote-tag query gets from Git: `ls-remote --tags`
// output and the tagger line of an annotated tag.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "references/reference_records.hpp"

namespace quorvanta::references {

// What one remote says about one tag name.
struct RemoteTagTarget {
  std::optional<std::string> object;  // the id of refs/tags/<name>
  std::optional<std::string> peeled;  // the id of refs/tags/<name>^{}

  friend bool operator==(const RemoteTagTarget&, const RemoteTagTarget&) = default;
};

// Tag name to its ids; lines without a tab and names outside refs/tags/ are
// ignored, a later line replaces an earlier one of the same kind.
std::map<std::string, RemoteTagTarget> parse_ls_remote_tags(std::string_view output);

// Name, e-mail and time of the text after "tagger " (Name <mail> time zone).
TagMetadata parse_tagger(std::string_view rest);

}  // namespace quorvanta::references
