#pragma once
// Plain Git runs of the reference listing: standard output as trimmed text,
// and revision counts.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"

namespace quorvanta::references {

using repository::RepositoryError;

// `git -C <repository> <arguments>`: standard output decoded (invalid UTF-8
// replaced) and trimmed of Unicode white space; for an unsuccessful run a Git
// failure with standard error decoded and trimmed the same way.
std::expected<std::string, RepositoryError> git_output(const std::filesystem::path& repository,
                                                       const std::vector<std::string>& arguments);

// `rev-list <options> --count <revisions> --`. The count must fit 32 bits.
std::expected<std::uint32_t, RepositoryError> revision_count(const std::filesystem::path& repository,
                                                             const std::vector<std::string>& options,
                                                             std::string_view revisions);

}  // namespace quorvanta::references
