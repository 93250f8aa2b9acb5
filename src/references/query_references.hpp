#pragma once
// The answer of `query_repository_references`: the collected references
// narrowed by the filter text, with the parsed filter for the interface.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "reference_filter/reference_filter.hpp"
#include "references/repository_reference.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::references {

struct ReferenceQueryResponse {
  std::string query;  // as received
  std::uint64_t total_references = 0;
  std::uint64_t matched_references = 0;
  std::vector<std::string> local_branch_names;  // every local branch, before filtering
  std::vector<RepositoryReference> references;
  std::vector<reference_filter::ReferenceFilterTerm> parsed_terms;
  std::vector<reference_filter::ReferenceFilterDiagnostic> diagnostics;
};
// contractVersion 1 first.
void to_json(Json& json, const ReferenceQueryResponse& response);

// Opens the repository (its errors pass unchanged) and answers for the path
// the opening reports.
std::expected<ReferenceQueryResponse, repository::RepositoryError> query_repository_references(
    const std::filesystem::path& path, const std::string& query);

std::expected<ReferenceQueryResponse, repository::RepositoryError>
query_repository_references_for_repository(const std::filesystem::path& repository,
                                           const std::string& query);

// The same for an opened repository, from its kept listing while that holds.
std::expected<ReferenceQueryResponse, repository::RepositoryError>
query_repository_references_for_repository(const repository::RepositorySummary& repository,
                                           const std::string& query);

}  // namespace quorvanta::references
