#pragma once
// The files a commit or a comparison changed, read from Git's `--raw -z` and
// `--numstat -z` output and joined into one record per file. Other views
// (stash, history actions, merges) embed ChangedFile lists as they are here.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::commit_details::files {

using repository::RepositoryError;

struct ChangedFile {
  std::string path;                     // after the change (a rename's destination), Git's bytes
  std::optional<std::string> old_path;  // a rename's or copy's source
  std::string status;                   // as Git prints it, score included ("R087")
  std::optional<std::uint64_t> additions;
  std::optional<std::uint64_t> deletions;
  bool binary = false;
  bool submodule = false;
  std::string old_mode;  // six octal digits, all zero when the file did not exist
  std::string new_mode;
  bool mode_changed = false;
};

void to_json(Json& json, const ChangedFile& file);

// One record of the raw output.
struct RawChange {
  std::string path;
  std::string status;
  std::string old_mode;
  std::string new_mode;
  std::optional<std::string> old_path;
};

// Added and deleted line counts; none for a binary file.
struct LineCounts {
  std::optional<std::uint64_t> added;
  std::optional<std::uint64_t> deleted;
};
using Statistics = std::unordered_map<std::string, LineCounts>;

std::expected<std::vector<RawChange>, RepositoryError> parse_raw_changes(std::string_view output);

// Output of one diff run given both `--raw` and `--numstat` (with -z): the raw
// records come first, each a ":"-led header and one path (two for a rename or
// copy); the counts follow. Answers the two parts, for the parsers above and
// below. Output that breaks off inside the raw records is all raw part, so the
// raw parser reports it.
std::pair<std::string_view, std::string_view> split_raw_and_numstat(std::string_view output);
std::expected<Statistics, RepositoryError> parse_numstat(std::string_view output);

// One count of a statistics record: none for "-" (binary), an error for no
// text at all or anything that is not an unsigned number.
std::expected<std::optional<std::uint64_t>, RepositoryError> parse_stat(
    std::optional<std::string_view> text);

// The raw changes in their order, each with its counts from the statistics.
std::vector<ChangedFile> changed_files(std::vector<RawChange> changes, Statistics statistics);

// The changed files of one diff run given both `--raw` and `--numstat` (-z).
std::expected<std::vector<ChangedFile>, RepositoryError> parse_raw_and_numstat(std::string_view output);

}  // namespace quorvanta::commit_details::files
