#pragma once
// The records every history read shares: a commit row as the graph draws it,
// the reference labels shown on a commit, and the start points of a walk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reference_filter/reference_kind.hpp"
#include "support/json.hpp"

namespace quorvanta::history {

using reference_filter::ReferenceKind;

// A reference shown on a commit, copied from its listed reference.
struct CommitReferenceLabel {
  ReferenceKind kind = ReferenceKind::Branch;
  std::string name;  // the reference's display name
  bool local = true;
  std::vector<std::string> remote_names;
  std::optional<std::string> upstream;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;

  friend bool operator==(const CommitReferenceLabel&, const CommitReferenceLabel&) = default;
};
void to_json(Json& json, const CommitReferenceLabel& label);

struct CommitSummary {
  std::string id;
  std::string short_id;  // the first 7 characters of id
  std::string subject;
  std::string body;  // the raw message without trailing line feeds
  std::string author_name;
  std::string author_email;
  std::int64_t authored_at = 0;
  std::vector<std::string> parents;  // first parent first
  std::vector<CommitReferenceLabel> references;
  // Filled by the lane layout.
  std::uint64_t lane = 0;
  std::vector<std::uint64_t> parent_lanes;
  std::vector<std::uint64_t> passing_lanes;
  std::uint64_t lane_count = 1;
  // Filled by the statistics step: lines against the first parent.
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  // The page answered before its counts were read: they are written as null
  // and follow the page (following_line_counts.hpp).
  bool line_counts_follow = false;

  friend bool operator==(const CommitSummary&, const CommitSummary&) = default;
};
void to_json(Json& json, const CommitSummary& commit);

// A start point of a history walk: a full reference name (or "HEAD") and the
// commit it stood at.
struct HistoryRoot {
  std::string full_name;
  std::string target;

  friend bool operator==(const HistoryRoot&, const HistoryRoot&) = default;
};

}  // namespace quorvanta::history
