#pragma once
// The light change summary a plan shows: the files that differ between two
// commits with their added and deleted line counts. No file contents, modes,
// binary or submodule detection.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "commit_details/changed_files.hpp"
#include "history_actions/readers.hpp"

namespace quorvanta::history_actions {

struct ResetFilePreview {
  std::vector<commit_details::files::ChangedFile> files;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
};

// The change from `from` to `to`; nothing runs when the two are the same text.
Result<ResetFilePreview> file_preview(const std::filesystem::path& repository,
                                      std::string_view from, std::string_view to);

// The summary from `git diff --numstat -z` and `git diff --name-status -z` output.
Result<ResetFilePreview> parse_file_preview(std::string_view numstat, std::string_view name_status);

}  // namespace quorvanta::history_actions
