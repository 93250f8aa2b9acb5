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
    auto name = decode_variant_name(value, {"show", "ignoreChanges", "ignoreAll"});
    if (!name) return std::unexpected(std::move(name.error()));
    return *commit_details::patch::patch_whitespace_from_name(*name);
  }
};

}  // namespace quorvanta::commands::arguments
