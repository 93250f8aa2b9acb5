#pragma once
// The files tab of a pull request. Each record is written as a JSON object
// with its keys in declaration order; an absent optional value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commit_details/patch_lines.hpp"
#include "support/json.hpp"

namespace quorvanta::hosting::pr_files {

struct PrFile {
  std::string path;
  std::optional<std::string> old_path;
  std::string status;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  // The parsed patch, as local diffs are shown; empty without one.
  std::vector<commit_details::patch::PatchLine> patch;
  bool patch_available = false;
  bool patch_complete = false;
  std::optional<std::string> unavailable_reason;  // exactly when no patch is shown
};

struct PrFiles {
  std::string head_sha;  // as the command received it
  std::string base_sha;
  std::vector<PrFile> files;
  std::uint64_t total_count = 0;
  bool complete = false;
};

Json to_json(const PrFile& file);
Json to_json(const PrFiles& files);

}  // namespace quorvanta::hosting::pr_files
