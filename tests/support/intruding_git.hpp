#pragma once
// Git for the code under test through a script that, right after the first
// run whose arguments contain `trigger`, runs `intrusion` (a shell command):
// another program writing to the repository while the code under test is
// between two of its own Git runs.

#include <filesystem>
#include <string>
#include <string_view>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::testing {

class IntrudingGit {
 public:
  IntrudingGit(const std::filesystem::path& directory, std::string_view trigger,
               std::string_view intrusion)
      : marker_(directory / "intruded") {
    write_script(directory / "git",
                 "case \"$*\" in\n"
                 "  *\"" + std::string(trigger) + "\"*)\n"
                 "    if [ ! -e \"" + marker_.string() + "\" ]; then\n"
                 "      : > \"" + marker_.string() + "\"\n"
                 "      git \"$@\"; status=$?\n"
                 "      " + std::string(intrusion) + " >/dev/null 2>&1\n"
                 "      exit $status\n"
                 "    fi;;\n"
                 "esac\n"
                 "exec git \"$@\"\n");
    environment_.set("QUORVANTA_GIT", (directory / "git").string());
    discovery_cache::advance();
  }
  ~IntrudingGit() { discovery_cache::advance(); }
  IntrudingGit(const IntrudingGit&) = delete;
  IntrudingGit& operator=(const IntrudingGit&) = delete;

  // Whether the intrusion ran.
  [[nodiscard]] bool intruded() const { return std::filesystem::exists(marker_); }

 private:
  std::filesystem::path marker_;
  ScopedEnvironment environment_;
};

}  // namespace quorvanta::testing
