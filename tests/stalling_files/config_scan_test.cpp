/*
 * Checks which keys and values scan_config reads from Git configuration text, and in which order;
 * scanned() turns its results into plain pairs that compare with ==.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "stalling_files/config_scan.hpp"

namespace quorvanta::stalling_files {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

Variables scanned(std::string_view text) {
  Variables found;
  for (auto& variable : scan_config(text)) found.emplace_back(variable.key, variable.value);
  return found;
}

TEST(ConfigScan, ReadsSectionsQuotingEscapesAndComments) {
  // Sections and keys are lower-cased, but a quoted subsection keeps its case. A malformed line
  // ends the scan and what came before it stays: with "[b" after "k = 1", only a.k is found.
  const std::vector<std::pair<std::string, Variables>> cases{
      {"[include]\n\tpath = a.inc\n", {{"include.path", "a.inc"}}},
      {"[Core]\n  ExcludesFile=~/x  # mine\n", {{"core.excludesfile", "~/x"}}},
      {"[includeIf \"gitdir:~/Work/\"]\npath = \"w s.inc\" ; c\n",
       {{"includeif.gitdir:~/Work/.path", "w s.inc"}}},
      {"[section.Sub]\nkey\n", {{"section.sub.key", ""}}},
      {"[a \"q\\\"x\"] k = v\n", {{"a.q\"x.k", "v"}}},
      {"[a]\nk = one \\\n two\nj = \"t\\tab\"\n", {{"a.k", "one  two"}, {"a.j", "t\tab"}}},
      {"; top\n# top\n[a]\r\nk = v\r\n", {{"a.k", "v"}}},
      {"[a]\nk = \"open\nj = v\n", {}},
      {"k = v\n", {}},
      {"[a]\nk = 1\n[b\nj = 2\n", {{"a.k", "1"}}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(scanned(text), expected) << text;
}

}  // namespace
}  // namespace quorvanta::stalling_files
