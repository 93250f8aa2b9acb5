#pragma once
// The records of a reference listing read in one `for-each-ref` run over
// refs/heads, refs/remotes and refs/tags, each reference written in the
// layout of its own namespace (reference_records.hpp).

#include <expected>
#include <filesystem>
#include <string>

#include "repository/repository_error.hpp"

namespace quorvanta::references {

// The three record texts of the listing, as a `for-each-ref` of each
// namespace with its own layout gives them.
struct ListedReferences {
  std::string local_branches;
  std::string remote_branches;
  std::string tags;
};

// The three texts, each as a `for-each-ref` of that namespace alone with its
// layout gives it (records in name order, a line feed between them).
std::expected<ListedReferences, repository::RepositoryError> listed_references(
    const std::filesystem::path& repository);

}  // namespace quorvanta::references
