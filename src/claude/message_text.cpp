/*
 * Pulls the text out of messages held in either of two JSON types, with one pair of templates
 * behind the public overloads. extracted finds the content array and passes it to joined, which
 * concatenates the blocks' texts.
 */
#include "claude/message_text.hpp"

namespace quorvanta::claude {
namespace {

template <typename AnyJson>
std::string joined(const AnyJson& content) {
  std::string text;
  if (!content.is_array()) return text;
  for (const auto& block : content) {
    if (!block.is_object()) continue;
    const auto found = block.find("text");
    if (found != block.end() && found->is_string()) {
      text += found->template get_ref<const std::string&>();
    }
  }
  return text;
}

template <typename AnyJson>
std::optional<std::string> extracted(const AnyJson& record) {
  if (!record.is_object()) return std::nullopt;
  const AnyJson* content = nullptr;
  if (const auto message = record.find("message"); message != record.end() && message->is_object()) {
    if (const auto inner = message->find("content"); inner != message->end()) content = &*inner;
  }
  // Reached only when `message.content` is missing. One that is present but no array, such as a
  // plain string, yields none even if the record has its own `content`.
  if (content == nullptr) {
    if (const auto own = record.find("content"); own != record.end()) content = &*own;
  }
  if (content == nullptr || !content->is_array()) return std::nullopt;
  auto text = joined(*content);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string join_message_text(const Json& content) { return joined(content); }

std::optional<std::string> extract_message_text(const Json& record) { return extracted(record); }

std::optional<std::string> extract_message_text(const nlohmann::json& record) {
  return extracted(record);
}

}  // namespace quorvanta::claude
