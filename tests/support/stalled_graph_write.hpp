#pragma once
// Git whose `commit-graph write` holds until it is stopped: it writes its pid
// to `started()` and sleeps a minute. Every other run is Git's.

#include <filesystem>
#include <string>

#include "support/git_script.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

class StalledGraphWrite {
 public:
  StalledGraphWrite() : git_(scripts_.path() / "bin", script(started())) {}

  [[nodiscard]] std::filesystem::path started() const { return scripts_.path() / "started"; }

 private:
  static std::string script(const std::filesystem::path& started) {
    return "case \" $* \" in *' commit-graph write '*)\n"
           "  echo $$ > '" + started.string() + "'\n"
           "  exec sleep 60;;\n"
           "esac\n"
           "exec git \"$@\"\n";
  }

  TempDirectory scripts_;
  GitScript git_;
};

}  // namespace quorvanta::testing
