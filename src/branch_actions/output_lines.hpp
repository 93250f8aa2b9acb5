#pragma once
// The outputs of an action's Git runs, one line each, empty ones dropped.

#include <string>
#include <string_view>

namespace quorvanta::branch_actions {

class OutputLines {
 public:
  void add(std::string_view output) {
    if (output.empty()) return;
    if (!text_.empty()) text_ += '\n';
    text_ += output;
  }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace quorvanta::branch_actions
