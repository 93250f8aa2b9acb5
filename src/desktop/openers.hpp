#pragma once
// Opening web addresses and the diagnostics log with the desktop's default
// application (`xdg-open`). Failures are the texts the interface shows.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::desktop {

// The one support page address open_support_url accepts.
inline constexpr std::string_view kSupportUrl = "https://quorvanta.app/support";

// Starts `xdg-open` (looked up on our PATH) with the text as its only argument.
// The error is the system's description of why it could not be started.
std::expected<void, std::string> spawn_external_url(const std::string& text);

// Opens an http or https address that passes the allow-list, in its
// normalised form.
std::expected<void, std::string> open_external_url(std::string_view url);

// Opens the support page; any other text, even one that means the same
// address, is refused.
std::expected<void, std::string> open_support_url(std::string_view url);

// Opens an https page of GitHub's or GitLab's public web host.
std::expected<void, std::string> open_hosting_url(std::string_view url);

// The diagnostics log file's path as text, once the log directory is known.
std::optional<std::string> app_diagnostics_log_path();

// Creates the log file when missing (not its directory) and opens it.
std::expected<void, std::string> open_app_diagnostics_log();

}  // namespace quorvanta::desktop
