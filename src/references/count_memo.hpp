#pragma once
// Ahead and behind between two commits never change, so each pair is counted
// once per repository and the answer kept for the next listing. Counting walks
// history and is the dearest part of listing references.

#include <filesystem>

#include "references/reference_records.hpp"

namespace quorvanta::references {

// `count`, answering pairs counted before in `repository` from the kept answers.
CountingFunction remembering_counts(const std::filesystem::path& repository, CountingFunction count);

}  // namespace quorvanta::references
