#pragma once
// The white-space mode of a patch as a command argument, named by its
// interface name; shared by every command that answers a file patch.

#include <expected>
#include <string>

#include "commands/argument_decoding.hpp"
#include "commit_details/patch_records.hpp"

namespace quorvanta::commands::arguments {

template <>
struct Decoder<commit_details::patch::PatchWhitespace> {
  static std::expected<commit_details::patch::PatchWhitespace, std::string> decode(
      const Json& value) {
    if (value.is_string()) {
      if (auto mode = commit_details::patch::patch_whitespace_from_name(value.get<std::string>())) {
        return *mode;
      }
    }
    return std::unexpected(
        std::string(R"(expected one of "show", "ignoreChanges" or "ignoreAll")"));
  }
};

}  // namespace quorvanta::commands::arguments
