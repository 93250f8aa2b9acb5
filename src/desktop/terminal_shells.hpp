#pragma once
// The shells installed on this machine, for the console's shell choice.

#include <filesystem>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::desktop {

struct TerminalShell {
  std::string name;
  std::string path;
  friend bool operator==(const TerminalShell&, const TerminalShell&) = default;
};
void to_json(Json& json, const TerminalShell& shell);

struct TerminalShellDiscovery {
  std::vector<TerminalShell> shells;
  std::string default_shell;
};
void to_json(Json& json, const TerminalShellDiscovery& discovery);

// The absolute paths of the shells file, then SHELL, then the usual shell
// names on the augmented PATH; each existing executable file once (by path,
// first name kept), sorted by name, then path. Never fails.
std::vector<TerminalShell> installed_terminal_shells(
    const std::filesystem::path& shells_file = "/etc/shells");

// The shells and SHELL (or "/bin/sh" when it is not set).
TerminalShellDiscovery discover_terminal_shells(
    const std::filesystem::path& shells_file = "/etc/shells");

}  // namespace quorvanta::desktop
