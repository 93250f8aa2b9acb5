#pragma once
// Git for the code under test through a script that, right after the first
// run whose arguments contain `trigger`, runs `intrusion` (a shell command):
// another program writing to the repository while the code under test is
// between two of its own Git runs.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/git_script.hpp"

namespace quorvanta::testing {

class IntrudingGit {
 public:
  IntrudingGit(const std::filesystem::path& directory, std::string_view trigger,
               std::string_view intrusion)
      : marker_(directory / "intruded"), git_(directory, script(marker_, trigger, intrusion)) {}

  // Whether the intrusion ran.
  [[nodiscard]] bool intruded() const { return std::filesystem::exists(marker_); }

 private:
  static std::string script(const std::filesystem::path& marker, std::string_view trigger,
                            std::string_view intrusion) {
    return "case \"$*\" in\n"
           "  *\"" + std::string(trigger) + "\"*)\n"
           "    if [ ! -e \"" + marker.string() + "\" ]; then\n"
           "      : > \"" + marker.string() + "\"\n"
           "      git \"$@\"; status=$?\n"
           "      " + std::string(intrusion) + " >/dev/null 2>&1\n"
           "      exit $status\n"
           "    fi;;\n"
           "esac\n"
           "exec git \"$@\"\n";
  }

  std::filesystem::path marker_;
  GitScript git_;
};

}  // namespace quorvanta::testing
