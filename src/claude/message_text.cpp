#include "claude/message_text.hpp"

namespace quorvanta::claude {

std::string join_message_text(const Json& content) {
  std::string text;
  if (!content.is_array()) return text;
  for (const auto& block : content) {
    if (!block.is_object()) continue;
    const auto found = block.find("text");
    if (found != block.end() && found->is_string()) text += found->get_ref<const std::string&>();
  }
  return text;
}

std::optional<std::string> extract_message_text(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const Json* content = nullptr;
  if (const auto message = record.find("message");
      message != record.end() && message->is_object() && message->contains("content")) {
    content = &(*message)["content"];
  } else if (const auto own = record.find("content"); own != record.end()) {
    content = &*own;
  }
  if (content == nullptr || !content->is_array()) return std::nullopt;
  auto text = join_message_text(*content);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace quorvanta::claude
