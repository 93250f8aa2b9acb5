#pragma once
// Cloning a remote repository into a new folder under a parent directory. The
// clone is a cancellable Git run registered under its destination, so the
// same parent and folder name find it again for a cancel.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::repository {

// The trimmed URL; refused when empty or when it begins with "-".
std::expected<std::string, RepositoryError> clean_clone_url(std::string_view url);

// The trimmed folder name; it must be one plain path component.
std::expected<std::string, RepositoryError> clean_clone_directory_name(std::string_view name);

// The canonical parent joined with the cleaned folder name; the parent must be
// an absolute path to a directory, without NUL, line feed or carriage return.
std::expected<std::filesystem::path, RepositoryError> clone_target(
    const std::filesystem::path& parent, std::string_view directory_name);

// Clones, then inspects the new repository.
std::expected<CloneRepositoryResult, RepositoryError> clone_repository(
    std::string_view url, const std::filesystem::path& parent, std::string_view directory_name);

}  // namespace quorvanta::repository
