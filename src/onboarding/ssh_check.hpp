#pragma once
// The set-up's SSH check: can Git, as this program runs it, reach GitHub over
// SSH, and which public key did OpenSSH use when the user relies on their own
// SSH set-up? It asks GitHub for the HEAD of a public repository with
// `git ls-remote` through the SSH program role and records the outcome as
// capability observations of Git.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorvanta::onboarding {

// A public repository every account may read.
inline constexpr char kSshProbeAddress[] = "git@github.com:github/gitignore.git";

struct SshIdentity {
  std::string public_key;
  std::optional<std::string> path;  // none: one of the SSH agent's keys
  [[nodiscard]] Json to_json() const;
};

struct SshCheck {
  bool authenticated = false;
  std::string message;
  std::optional<SshIdentity> system_identity;
  [[nodiscard]] Json to_json() const;
};

// Exactly one line "<40 or 64 hex digits>\tHEAD".
bool valid_remote_head(std::string_view text);

// The key that OpenSSH's verbose log says authenticated the connection,
// matched by fingerprint to a local public key or one of the agent's keys.
std::optional<SshIdentity> identify_system_ssh_key(std::string_view log);

// Runs the check; the error is a message for the user when it could not be
// carried out at all.
std::expected<SshCheck, std::string> check_setup_ssh();

}  // namespace quorvanta::onboarding
