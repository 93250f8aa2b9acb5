#pragma once
// Reference listings kept per opened repository and reused while every file
// they were read from is unchanged (the same stamps the repository summary is
// kept by) and the remotes' tags known for the repository are the same, so a
// history page of a repository whose references did not move lists nothing
// again. Listing reads every reference and its commit; with thousands of tags
// it is most of a page's time.

#include <expected>
#include <vector>

#include "references/repository_reference.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::references {

// What `collect_references(summary.path)` answers, from the kept listing when
// it still holds.
std::expected<std::vector<RepositoryReference>, repository::RepositoryError> collect_references_of(
    const repository::RepositorySummary& summary);

}  // namespace quorvanta::references
