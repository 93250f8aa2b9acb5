/*
 * Decodes a path argument, either a JSON string or base64 bytes, into the raw bytes of a file
 * name, and unwraps optional and listed arguments into plain strings for the Git code.
 */
#include "commands/file_path_argument.hpp"

#include "commands/argument_decoding.hpp"
#include "support/base64.hpp"

namespace quorvanta::commands {

std::expected<FilePathArgument, std::string> FilePathArgument::from_json(const Json& value) {
  if (value.is_string()) return FilePathArgument{value.get<std::string>()};
  // Anything but an object with exactly one member ends up at value.end() and is refused below. So
  // {"bytes": "YQ=="} gives the name "a", while the same object with a further "path" member is an
  // invalid type.
  const auto encoded = value.is_object() && value.size() == 1 ? value.find("bytes") : value.end();
  if (encoded == value.end() || !encoded->is_string()) {
    return std::unexpected(arguments::invalid_type(value, "a path string or {\"bytes\": base64}"));
  }
  auto bytes = support::base64::decode(encoded->get<std::string>());
  if (!bytes) return std::unexpected("path bytes are not base64: " + bytes.error());
  return FilePathArgument{std::move(*bytes)};
}

std::optional<std::string> optional_path_bytes(std::optional<FilePathArgument> path) {
  if (!path) return std::nullopt;
  return std::move(path->bytes);
}

// Copies the names, so the arguments stay usable afterwards, unlike optional_path_bytes, which
// moves its name out.
std::vector<std::string> path_bytes(const FilePathArguments& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const auto& path : paths) names.push_back(path.bytes);
  return names;
}

}  // namespace quorvanta::commands
