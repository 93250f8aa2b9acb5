#pragma once
// The line-ending shapes the staging tests run each case in: CR LF endings,
// and a file whose last line has no newline.

#include <string_view>
#include <vector>

namespace quorvanta::testing {

struct LineEndingFlavour {
  std::string_view name;
  std::string_view ending;
  bool final_newline;
};

inline const std::vector<LineEndingFlavour> kLineEndingFlavours{{"CR LF endings", "\r\n", true},
                                                                {"no final newline", "\n", false}};

}  // namespace quorvanta::testing
