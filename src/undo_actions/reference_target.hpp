#pragma once
// The current target of a reference, as the undo checks read it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "repository/repository_error.hpp"

namespace quorvanta::undo_actions {

// `rev-parse --verify <reference>`: the object id, or absent when Git says no.
// Fails only when Git cannot be started.
std::expected<std::optional<std::string>, repository::RepositoryError> ref_target(
    const std::filesystem::path& repository, const std::string& reference);

}  // namespace quorvanta::undo_actions
