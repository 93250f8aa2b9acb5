#pragma once
// Remote addresses as Git reads them: `url.<base>.insteadOf` rewriting and
// the transport an address selects.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvanta::git_command {

// (base, prefix) pairs from `url.<base>.insteadOf = <prefix>`.
using InsteadOfRules = std::vector<std::pair<std::string, std::string>>;

// The address Git uses: the longest matching prefix replaced by its base.
std::string rewritten_address(std::string_view address, const InsteadOfRules& rules);

// True for an address Git reaches with its own transports: https, http, ssh
// (also `host:path`), git, file:// or a local path. False for anything that
// starts a remote helper (`<helper>::…`, another scheme).
bool uses_plain_transport(std::string_view address);

// The transports whose settings the program's own fetch may set aside: HTTP
// (http, https) and SSH (ssh://, git+ssh://, `[user@]host:path`).
bool uses_http_transport(std::string_view address);
bool uses_ssh_transport(std::string_view address);

}  // namespace quorvanta::git_command
