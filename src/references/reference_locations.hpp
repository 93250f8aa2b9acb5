#pragma once
// Where each listed reference lives, for the `at:` terms of the filter.

#include <string>
#include <unordered_map>
#include <vector>

#include "reference_filter/reference_location.hpp"
#include "references/repository_reference.hpp"

namespace quorvanta::references {

using reference_filter::ReferenceLocation;

// Full reference name to location. A remote-tracking branch counts as present
// on every remote that has a branch of the same name at the same commit, and
// as remote-only unless a local branch tracks such a pair; a local branch
// without upstream is local-only; a tracking branch is present where its
// upstream is. Tags keep the empty location.
std::unordered_map<std::string, ReferenceLocation> reference_locations(
    const std::vector<RepositoryReference>& references);

}  // namespace quorvanta::references
