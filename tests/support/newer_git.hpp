#pragma once
// Git for the code under test through a script that lists, besides the
// variables the Git on this machine knows, a few it does not: a newer Git, as
// far as the program's judging of a repository's settings can tell.

#include <filesystem>
#include <string>
#include <vector>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::testing {

class NewerGit {
 public:
  NewerGit(const std::filesystem::path& directory, const std::vector<std::string>& variables) {
    std::string more;
    for (const auto& variable : variables) more += "echo '" + variable + "'\n";
    write_script(directory / "git",
                 "if [ \"$1\" = help ] && [ \"$2\" = --config ]; then\n"
                 "  git help --config || exit\n" + more + "  exit 0\n"
                 "fi\n"
                 "exec git \"$@\"\n");
    environment_.set("QUORVANTA_GIT", (directory / "git").string());
    discovery_cache::advance();
  }
  ~NewerGit() { discovery_cache::advance(); }
  NewerGit(const NewerGit&) = delete;
  NewerGit& operator=(const NewerGit&) = delete;

 private:
  ScopedEnvironment environment_;
};

}  // namespace quorvanta::testing
