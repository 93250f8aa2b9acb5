#pragma once
// Git for the code under test through a script that lists, besides the
// variables the Git on this machine knows, a few it does not: a newer Git, as
// far as the program's judging of a repository's settings can tell.

#include <filesystem>
#include <string>
#include <vector>

#include "support/git_script.hpp"

namespace quorvanta::testing {

class NewerGit {
 public:
  NewerGit(const std::filesystem::path& directory, const std::vector<std::string>& variables)
      : git_(directory, script(variables)) {}

 private:
  static std::string script(const std::vector<std::string>& variables) {
    std::string more;
    for (const auto& variable : variables) more += "echo '" + variable + "'\n";
    return "if [ \"$1\" = help ] && [ \"$2\" = --config ]; then\n"
           "  git help --config || exit\n" + more + "  exit 0\n"
           "fi\n"
           "exec git \"$@\"\n";
  }

  GitScript git_;
};

}  // namespace quorvanta::testing
