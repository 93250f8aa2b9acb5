#pragma once
// The layout and check of a commit message written in the commit composer or
// when rewording a commit.

#include <expected>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree::message {

// The trimmed title and a line feed, or, when the description has text, the
// title, a blank line, the description without trailing white space and a
// line feed. Refuses an empty title and any NUL character.
std::expected<std::string, repository::RepositoryError> format_commit_message(
    std::string_view title, std::string_view description);

}  // namespace quorvanta::working_tree::message
