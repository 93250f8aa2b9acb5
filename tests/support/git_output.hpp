#pragma once
// Git's answer as the tests compare it: without the line feeds it ends with.

#include <string>

namespace quorvanta::testing {

inline std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace quorvanta::testing
