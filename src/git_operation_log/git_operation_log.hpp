#pragma once
// The console's record of the Git runs that change repositories: one
// process-wide list of entries, saved whole to git-operation-log.json after
// every change, through a temporary sibling and a rename, so that a write cut
// short never leaves a file the next start cannot load. At most 250 entries
// are kept per repository.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::git_operation_log {

struct GitOperationLogEntry {
  std::uint64_t id = 0;
  std::string repository_path;
  std::string command;
  bool succeeded = false;
  std::string output;
  std::uint64_t finished_at = 0;
  bool automatic = false;
  bool completed = true;
};
void to_json(Json& json, const GitOperationLogEntry& entry);

// Loads the log at start-up; an unreadable or invalid existing file is an error.
std::expected<void, std::string> configure(const std::filesystem::path& log_file);

// The log as the process holds it (its file and entries; nothing before
// configure), for a caller that points the log at a file of its own for a
// while and then puts back what it found (a test). The application configures
// once and never puts back.
struct HeldLog {
  struct Store;
  std::shared_ptr<const Store> store;  // null: not configured
  [[nodiscard]] std::optional<std::filesystem::path> file() const;
};
HeldLog held_log();
void put_back(const HeldLog& held);

// A pending entry for a run that is starting; none when the log is not set up
// or the entry could not be saved (it is then dropped again).
std::optional<std::uint64_t> start(const std::filesystem::path& repository,
                                   const std::vector<std::string>& arguments, bool automatic);
void update_output(std::uint64_t id, const std::filesystem::path& repository, std::string output);
void finish(std::uint64_t id, const std::filesystem::path& repository, bool succeeded,
            std::string output);

// A finished entry in one step.
void record_with_metadata(const std::filesystem::path& repository,
                          const std::vector<std::string>& arguments, bool succeeded,
                          std::string output, bool automatic);

std::vector<GitOperationLogEntry> query(const std::filesystem::path& repository);
std::expected<void, std::string> clear(const std::filesystem::path& repository);

// "git" and the quoted arguments, with the user-info of http(s) URLs hidden.
std::string display_command(const std::vector<std::string>& arguments);
std::string quote(std::string_view argument);

}  // namespace quorvanta::git_operation_log
