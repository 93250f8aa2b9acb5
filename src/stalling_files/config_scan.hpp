#pragma once
// The variables of one Git configuration file, read as Git reads them
// (sections, subsections, quoting, escapes, continued lines, comments), for
// the few names that say which other files Git opens.

#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::stalling_files {

struct ConfigVariable {
  // "section.name" or "section.subsection.name": section and name in lower
  // case, the subsection as written.
  std::string key;
  std::string value;  // a name without "=" has the empty value
};

// Every variable of the text, in order; reading stops at the first line Git
// could not parse.
std::vector<ConfigVariable> scan_config(std::string_view text);

}  // namespace quorvanta::stalling_files
