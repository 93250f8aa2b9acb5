/*
 * Gathers shells from three sources, the shells file, SHELL and a list of usual names, through one
 * local function that drops what is not an executable file and keeps the first entry for each
 * path. The order of the sources therefore decides which name a path keeps. A source that is
 * missing or unreadable adds nothing and does not stop the others. The discovery adds the default
 * shell, which is read from SHELL separately.
 */
#include "desktop/terminal_shells.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>

#include "support/files.hpp"
#include "support/utf8.hpp"
#include "terminal/resolve_command_path.hpp"

namespace quorvanta::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShellNames[] = {"sh", "bash", "zsh", "fish", "dash", "ksh", "nu", "pwsh"};

// stat follows symbolic links, so a link to a shell counts as the shell. One execute bit is
// enough, whether it is the owner's, the group's or the others'.
bool executable_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::string last_component(const fs::path& path) {
  return support::utf8::path_text(path.filename());
}

std::optional<std::string> shells_file_text(const fs::path& shells_file) {
  auto text = support::files::read_all(shells_file);
  if (!text || !support::utf8::is_valid(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

void to_json(Json& json, const TerminalShell& shell) {
  json = Json::object();
  json["name"] = shell.name;
  json["path"] = shell.path;
}

void to_json(Json& json, const TerminalShellDiscovery& discovery) {
  json = Json::object();
  json["shells"] = discovery.shells;
  json["defaultShell"] = discovery.default_shell;
}

std::vector<TerminalShell> installed_terminal_shells(const fs::path& shells_file) {
  std::map<std::string, TerminalShell> found;
  auto offer = [&](std::string name, const fs::path& path) {
    if (!executable_file(path)) return;
    auto key = support::utf8::path_text(path);
    found.try_emplace(key, TerminalShell{std::move(name), key});
  };

  if (const auto text = shells_file_text(shells_file)) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      auto line = rest.substr(0, end);
      // Without a final newline the rest becomes empty here, which ends the loop after the last
      // line.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      // "/bin/bash # login" becomes "/bin/bash". A line that is blank or only a comment gives an
      // empty path, which is not absolute and is skipped below.
      line = support::utf8::trim(line.substr(0, line.find('#')));
      const fs::path path(line);
      if (path.is_absolute()) offer(last_component(path), path);
    }
  }
  if (const char* shell = std::getenv("SHELL")) offer(last_component(shell), shell);
  for (const auto name : kShellNames) {
    if (auto path = terminal::resolve_command_path("", name)) offer(std::string(name), *path);
  }

  std::vector<TerminalShell> shells;
  for (auto& [key, shell] : found) shells.push_back(std::move(shell));
  // The map is ordered by path alone; sorting by name first puts "/usr/bin/bash" ahead of
  // "/bin/zsh".
  std::ranges::stable_sort(shells, [](const TerminalShell& a, const TerminalShell& b) {
    return std::tie(a.name, a.path) < std::tie(b.name, b.path);
  });
  return shells;
}

TerminalShellDiscovery discover_terminal_shells(const fs::path& shells_file) {
  TerminalShellDiscovery discovery{installed_terminal_shells(shells_file), "/bin/sh"};
  // SHELL is taken without a check, so the default may be a shell that the list does not contain.
  if (const char* shell = std::getenv("SHELL")) {
    discovery.default_shell = support::utf8::decode_lossy(shell);
  }
  return discovery;
}

}  // namespace quorvanta::desktop
