#pragma once
// Git's answer without the newlines it ends with.

#include <string>

namespace quorvanta::testing {

inline std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace quorvanta::testing
