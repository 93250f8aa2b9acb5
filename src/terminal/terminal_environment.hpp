#pragma once
// The variables every terminal child gets over the application's own
// environment: the augmented PATH, a colour terminal and one locale.

#include <string>
#include <utility>
#include <vector>

namespace quorvanta::terminal {

// PATH, TERM, COLORTERM, CLICOLOR, COLOR, TERM_PROGRAM, LANG and LC_ALL, in
// that order. The locale is our LC_ALL, else our LANG (each only when not
// empty), else "en_US.UTF-8"; LANG and LC_ALL both get it.
std::vector<std::pair<std::string, std::string>> terminal_environment();

}  // namespace quorvanta::terminal
