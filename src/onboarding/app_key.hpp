#pragma once
// The application's own SSH key for GitHub (~/.ssh/quorvanta/github_ed25519)
// and the choice of the key the system hands to SSH. Each command holds
// KEY_MUTATION to its end and answers the fresh set-up snapshot. The private
// key's bytes are never read here and never reach an answer or the log.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "onboarding/setup_snapshot.hpp"

namespace quorvanta::onboarding {

// Creates the key in the folder (made 0700, never a link) with ssh-keygen and
// sets it to 0600; refuses when either key file already exists.
std::expected<std::filesystem::path, std::string> create_app_key(const std::filesystem::path& folder);

// The private key and its ".pub" file, after checking that whatever exists
// there is a plain folder and plain files.
std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string> app_key_removal_paths(
    const std::filesystem::path& ssh_dir);

std::expected<void, std::string> restrict_private_key(const std::filesystem::path& path);

// Creates the application key and selects it.
std::expected<SetupSnapshot, std::string> generate_setup_ssh_key();
// Selects a checked private key by its full path, or clears the selection for a blank text.
std::expected<SetupSnapshot, std::string> select_setup_ssh_key(std::string_view path);
// Deletes the application key's files; clears the selection if it named them.
std::expected<SetupSnapshot, std::string> remove_setup_ssh_key();

}  // namespace quorvanta::onboarding
