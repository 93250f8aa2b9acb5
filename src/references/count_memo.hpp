#pragma once
// Ahead and behind between two commits never change, so each pair is counted
// once per repository and the answer kept for the next listing. Counting walks
// history and is the dearest part of listing references.

#include <filesystem>

#include "references/reference_records.hpp"

namespace quorvanta::references {

// Which reader counted: each keeps its own answers, so a pair the command
// line counted is counted again, not taken as given, when the library reads.
enum class CountingReader { Library, CommandLine };

// `count`, answering pairs `reader` counted before in `repository` from the
// kept answers.
CountingFunction remembering_counts(const std::filesystem::path& repository, CountingReader reader,
                                    CountingFunction count);

}  // namespace quorvanta::references
