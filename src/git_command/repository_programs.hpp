#pragma once
// Work the system does on its own (opening, polls, refreshes, history,
// details, patches, blame, the automatic fetch) never starts a program that a
// repository's own configuration names. A repository can arrive as files (an
// archive, a copied folder, a shared disk) with a `.git/config` naming any
// program for its filters, diff drivers, signature checks, file-system
// monitor, transport or credentials, and hooks in `.git/hooks`.
//
// Such runs get `-c key=value` pairs that replace every value coming from the
// repository (its local and worktree configuration, and files included from
// inside it) with the user's own global or system value, or with a value that
// starts nothing of the repository's. Hooks do not run on them at all. Runs the
// user starts keep Git's behaviour.

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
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
};

std::vector<ConfigEntry> parse_config_listing(std::string_view listing);

// True when the entry comes from the repository itself: its local or worktree
// scope, or a file inside `repository` (a relative origin is relative to it).
bool named_by_repository(const ConfigEntry& entry, const std::filesystem::path& repository);

// The `key=value` texts (each to follow a `-c`) for a listing read in
// `repository`; the hooks override is always among them.
std::vector<std::string> program_overrides(const std::vector<ConfigEntry>& entries,
                                           const std::filesystem::path& repository);

// The overrides for `repository`, from a cache kept while the configuration
// files it was read from are unchanged. Reading the configuration runs no
// program of the repository's.
std::vector<std::string> automatic_run_overrides(const std::filesystem::path& repository);

// The configuration as `git config --list -z --show-scope --show-origin` lists
// it in `repository`, from the same cache; Git's refusal as a failure.
std::expected<std::vector<ConfigEntry>, repository::RepositoryError> repository_configuration(
    const std::filesystem::path& repository);

// Adds `-c <override>` for each of automatic_run_overrides(repository), for a
// command whose arguments still follow; answers the overrides.
std::vector<std::string> add_automatic_overrides(support::ProcessSpec& command,
                                                 const std::filesystem::path& repository);

// True when the overrides replace a filter's smudge or process program: a
// run with them would write working-tree files other than the ones the
// repository's own filter makes.
bool replaces_file_filters(const std::vector<std::string>& overrides);

// The drivers whose programs the overrides leave out, so that what Git shows
// differs from what it would with the repository's own programs: diff drivers
// whose textconv shows the content as it is, and filter drivers with no clean
// or process program (the working-tree file is compared unconverted).
struct ReplacedDrivers {
  std::set<std::string, std::less<>> textconv;
  std::set<std::string, std::less<>> clean;
  [[nodiscard]] bool empty() const { return textconv.empty() && clean.empty(); }
};
ReplacedDrivers replaced_drivers(const std::vector<std::string>& overrides);

// Git keeps the first upload-pack program it reads for a remote, the
// repository's own before any `-c`: where the overrides replace one, a fetch
// or ls-remote gets this option (after its name) instead.
std::optional<std::string> upload_pack_option(const std::vector<std::string>& overrides,
                                              std::string_view git_command_name);

}  // namespace quorvanta::git_command
