#pragma once
// Which reader serves a working-tree status by default. The library reader
// stats every index entry on one thread, where `git status` spreads the work
// over several; past a few thousand entries the command line is the faster of
// the two, below that the library saves the Git runs. Both give the same
// entries, so the choice is only one of speed.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvanta::working_tree::status {

// The index size from which the command line serves (measured with
// bench/status_reader_bench.cpp; figures in bench/README.md).
inline constexpr std::uint32_t kCommandLineFromEntries = 5000;

// The entry count in the header of the index of the working tree at
// `repository`; nothing when the index cannot be read (none yet, a split or
// unusual layout), in which case the library reader decides for itself.
std::optional<std::uint32_t> index_entry_count(const std::filesystem::path& repository);

}  // namespace quorvanta::working_tree::status
