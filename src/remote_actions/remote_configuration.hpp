#pragma once
// Adding, changing and removing remotes, and the checks every remote action
// applies to a remote name or URL the interface sends. Remote configuration
// records nothing in the undo journal.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

// Opens the repository and refuses a bare one; an operation in progress is
// no obstacle here.
Result<RepositorySummary> remote_config_repository(const std::filesystem::path& path);

// The name without surrounding Unicode white space: "remote name is required"
// when nothing is left; "invalid remote name `{}`" when it begins with "-",
// holds white space, or makes `refs/remotes/<name>/HEAD` ill-formed.
Result<std::string> normalize_remote_name(const std::filesystem::path& repository,
                                          std::string_view name);

// The URL without surrounding white space; "{label} is required" when empty,
// refused when it begins with "-", holds NUL, line feed or carriage return,
// or is longer than 8 KiB.
Result<std::string> normalize_remote_url(std::string_view url, std::string_view label);
Result<std::optional<std::string>> normalize_optional_remote_url(
    const std::optional<std::string>& url, std::string_view label);

// Sets the separate push URL, or removes every one the remote has when none
// is given or it equals the fetch URL. Answers the runs' output.
Result<std::string> set_remote_push_url(const std::filesystem::path& repository,
                                        std::string_view name,
                                        const std::optional<std::string>& push_url,
                                        std::string_view fetch_url);

Result<RemoteActionResult> add_remote(const std::filesystem::path& path, std::string_view name,
                                      std::string_view fetch_url,
                                      const std::optional<std::string>& push_url);
Result<RemoteActionResult> update_remote(const std::filesystem::path& path,
                                         std::string_view current_name, std::string_view name,
                                         std::string_view fetch_url,
                                         const std::optional<std::string>& push_url);
Result<RemoteActionResult> remove_remote(const std::filesystem::path& path,
                                         std::string_view name);

}  // namespace quorvanta::remote_actions
