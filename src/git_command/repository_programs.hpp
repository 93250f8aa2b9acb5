#pragma once
// A repository's configuration as Git lists it, and which of its entries the
// repository itself names. What the system's own work takes from it is
// decided in automatic_settings.hpp.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::git_command {

// One line of `git config --list -z --show-scope --show-origin`.
struct ConfigEntry {
  std::string scope;   // "system", "global", "local", "worktree", "command"
  std::string origin;  // "file:<path>", "command line:", …
  std::string key;     // section and variable lower-cased, subsection as written
  std::string value;
  // Written without `=`: Git reads a boolean so written as true.
  bool valueless = false;
};

std::vector<ConfigEntry> parse_config_listing(std::string_view listing);

// True when the entry comes from the repository itself: its local or worktree
// scope, or a file inside `repository` (a relative origin is relative to it).
bool named_by_repository(const ConfigEntry& entry, const std::filesystem::path& repository);

// The configuration as `git config --list -z --show-scope --show-origin` lists
// it in `repository`, from a cache kept while the configuration files it was
// read from are unchanged; Git's refusal as a failure. Reading it runs no
// program of the repository's.
std::expected<std::vector<ConfigEntry>, repository::RepositoryError> repository_configuration(
    const std::filesystem::path& repository);

}  // namespace quorvanta::git_command
