/*
 * Makes sure that an empty-agent-origin folder exists in the data directory and returns its path
 * as text, stopping at the first step that fails.
 */
#include "commands/empty_agent_origin.hpp"

#include "support/files.hpp"
#include "support/user_directories.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commands {

std::expected<std::string, std::string> prepare_empty_agent_origin() {
  const auto data = support::data_directory();
  if (!data) return std::unexpected(data.error());
  const auto origin = *data / "empty-agent-origin";
  // The data directory comes first, through the private variant. Otherwise create_directories
  // would make it as a missing parent of the folder, without that treatment.
  if (auto created = support::files::create_private_directories(*data); !created) {
    return std::unexpected(created.error());
  }
  if (auto created = support::files::create_directories(origin); !created) {
    return std::unexpected(created.error());
  }
  return support::utf8::path_text(origin);
}

}  // namespace quorvanta::commands
