/*
 * Builds the variable list for a terminal child, with one locale picked from our own environment
 * and set under both names so that they agree.
 */
#include "terminal/terminal_environment.hpp"

#include <cstdlib>

#include "process_environment/process_environment.hpp"

namespace quorvanta::terminal {
namespace {

std::string locale() {
  for (const char* name : {"LC_ALL", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty value counts as unset: LC_ALL="" with LANG="de_DE.UTF-8" gives "de_DE.UTF-8".
    if (value != nullptr && *value != '\0') return value;
  }
  return "en_US.UTF-8";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> terminal_environment() {
  const auto chosen = locale();
  return {{"PATH", process_environment::augmented_path()},
          {"TERM", "xterm-256color"},
          {"COLORTERM", "truecolor"},
          {"CLICOLOR", "1"},
          {"COLOR", "1"},
          {"TERM_PROGRAM", "Quorvanta"},
          {"LANG", chosen},
          {"LC_ALL", chosen}};
}

}  // namespace quorvanta::terminal
