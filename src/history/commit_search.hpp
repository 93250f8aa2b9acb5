#pragma once
// The search box of the history view: every commit of the shown history
// whose id or text contains the search text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history/commit_filter.hpp"
#include "history/commit_summary.hpp"
#include "history/filtered_collection.hpp"
#include "history/history_reads.hpp"
#include "history/reference_labels.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::history {

struct CommitSearchPayload {
  std::uint64_t generation = 0;
  repository::RepositorySummary repository;
  std::vector<std::string> matches;  // full ids in walk order
};
std::expected<Json, std::string> write_json(const CommitSearchPayload& payload);

struct CommitSearchRequest {
  std::filesystem::path path;
  std::string query;
  std::string search_query;
  bool include_body = false;
  std::uint64_t generation = 0;
  std::vector<std::string> pinned_branches;
};

std::expected<CommitSearchPayload, repository::RepositoryError>
query_commit_search_with_pinned_branches(const CommitSearchRequest& request);

// Whether the commit matches the search text (trimmed and lower-cased). A
// text of hexadecimal digits (7 to 40, or 4 to 40 after "sha:") is an id
// prefix; anything else is looked for in the id, short id, subject, author
// name and e-mail and, with `include_body`, the raw message.
bool commit_matches_search(const CommitSummary& commit, std::string_view search_text,
                           bool include_body);

// The ids of every commit of the walk that passes the filter and matches,
// read as one command-line walk in batches.
std::expected<std::vector<std::string>, repository::RepositoryError> search_commits_filtered(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    const ReferenceLabelMap& labels, const CommitFilter& filter, std::string_view search_text,
    bool include_body);

// The same over any source of the walk.
std::expected<std::vector<std::string>, repository::RepositoryError> search_commits_filtered(
    RawCommitSource& source, const CommitFilter& filter, std::string_view search_text,
    bool include_body);

}  // namespace quorvanta::history
