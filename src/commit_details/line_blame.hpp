#pragma once
// Who last changed a line: records read from `git blame --line-porcelain`.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::commit_details::patch {

struct LineBlame {
  std::uint64_t line = 0;           // in the blamed revision's file
  std::uint64_t original_line = 0;  // in the commit that last changed it
  std::string commit;
  std::string author_name;
  std::int64_t authored_at = 0;
  std::string subject;

  friend bool operator==(const LineBlame&, const LineBlame&) = default;
};

void to_json(Json& json, const LineBlame& blame);

// The records of the wanted lines, in the order of their content lines in the
// porcelain text.
std::vector<LineBlame> parse_line_blame(std::string_view text,
                                        const std::unordered_set<std::uint64_t>& wanted);

}  // namespace quorvanta::commit_details::patch
