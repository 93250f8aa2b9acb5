#pragma once
// A first page's line counts, started beside its other reads: while the
// references are listed and the roots chosen, the newest commits of every
// branch (the rows such a page almost always shows) are counted by Git and
// kept. The page then counts only what the guess missed. Counts are the
// commit's own, so a wrong guess costs work, never a wrong count.

#include <cstdint>
#include <filesystem>
#include <string>

#include "history/kept_line_counts.hpp"

namespace quorvanta::history {

struct CountAhead {
  std::filesystem::path repository;
  std::filesystem::path common_directory;
  std::string digest;
  std::string head;  // the commit HEAD points at
  std::uint64_t rows = 0;
};

// Counts and keeps the newest `rows` commits of HEAD, the branches and the
// remote-tracking branches, unless HEAD's commit is counted already (a page
// read before). Failures are logged and dropped: the page counts for itself.
void count_ahead(const CountAhead& ahead, KeptLineCounts& kept);

}  // namespace quorvanta::history
