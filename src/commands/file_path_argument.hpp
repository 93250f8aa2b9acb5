#pragma once
// A file path inside the repository as a command argument. The page sends a
// JSON string, or `{"bytes": "<base64>"}` for a name that is not valid UTF-8:
// JSON text cannot carry such a name, so the status answer gives that form as
// `pathBytes` beside the readable `path`, and the name comes back byte for byte.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::commands {

struct FilePathArgument {
  std::string bytes;

  static std::expected<FilePathArgument, std::string> from_json(const Json& value);
};

using FilePathArguments = std::vector<FilePathArgument>;

// The name of an optional argument.
std::optional<std::string> optional_path_bytes(std::optional<FilePathArgument> path);

// The names of a list argument, in order.
std::vector<std::string> path_bytes(const FilePathArguments& paths);

}  // namespace quorvanta::commands
