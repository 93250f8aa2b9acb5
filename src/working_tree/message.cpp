#include "working_tree/message.hpp"

#include "support/utf8.hpp"

namespace quorvanta::working_tree::message {

using repository::RepositoryError;

std::expected<std::string, RepositoryError> format_commit_message(std::string_view title,
                                                                  std::string_view description) {
  const auto trimmed_title = support::utf8::trim(title);
  if (trimmed_title.empty()) {
    return std::unexpected(RepositoryError::git_failed("commit title cannot be empty"));
  }
  if (trimmed_title.find('\0') != std::string_view::npos ||
      description.find('\0') != std::string_view::npos) {
    return std::unexpected(
        RepositoryError::git_failed("commit message contains an unsupported NUL character"));
  }
  std::string message(trimmed_title);
  if (!support::utf8::trim(description).empty()) {
    message.append("\n\n").append(support::utf8::trim_end(description));
  }
  message.push_back('\n');
  return message;
}

}  // namespace quorvanta::working_tree::message
