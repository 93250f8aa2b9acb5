#pragma once
// A repository operation's record as a command's JSON, or the failure's text.
// Writing fails for a path that is not valid UTF-8.

#include <expected>
#include <string>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::commands {

template <typename Record>
std::expected<Json, std::string> record_answer(
    std::expected<Record, repository::RepositoryError> result) {
  if (!result) return std::unexpected(result.error().message());
  return repository::write_json(*result);
}

}  // namespace quorvanta::commands
