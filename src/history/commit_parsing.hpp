#pragma once
// Turning `git log` output into commit rows, and Git results into errors.
//
// The walk is read with seven NUL-terminated fields per commit (id, parents,
// author name, author e-mail, author time, subject, raw message); Git puts a
// line feed after each commit, so every record but the first starts with one.
// The library reader produces the same layout and shares this parser.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "history/commit_summary.hpp"
#include "history/reference_labels.hpp"
#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::history {

using repository::RepositoryError;

// The `--format` of the walk.
inline constexpr std::string_view kLogFormat = "%H%x00%P%x00%an%x00%ae%x00%at%x00%s%x00%B%x00";
// Its fields per record.
inline constexpr std::size_t kFieldsPerCommit = 7;

// The records in output order; lane and count fields at their fresh values.
std::expected<std::vector<CommitSummary>, RepositoryError> parse_commits(
    std::string_view output, const ReferenceLabelMap& labels);

// Only tabs, line feeds, form feeds, carriage returns and spaces.
bool is_ascii_whitespace_only(std::string_view text);

std::string without_trailing_line_feeds(std::string text);

// Bytes as text (invalid UTF-8 replaced), leading line feeds removed.
std::string text_field(std::string_view bytes);

// Nothing for a run that exited with status 0; otherwise a Git failure with
// Git's trimmed standard error.
std::expected<void, RepositoryError> ensure_git_success(const support::ProcessOutput& output);

}  // namespace quorvanta::history
