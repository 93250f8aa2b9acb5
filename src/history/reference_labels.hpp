#pragma once
// The labels each commit shows, built once per request from the listed
// references.

#include <string>
#include <unordered_map>
#include <vector>

#include "history/commit_summary.hpp"
#include "references/repository_reference.hpp"

namespace quorvanta::history {

// Commit id to the labels of the references that point at it, each list in
// kind order (branch, remote, tag) and then by name, bytewise.
using ReferenceLabelMap = std::unordered_map<std::string, std::vector<CommitReferenceLabel>>;

// An annotated tag labels the commit it points at, not its tag object.
ReferenceLabelMap reference_labels(const std::vector<references::RepositoryReference>& references);

}  // namespace quorvanta::history
