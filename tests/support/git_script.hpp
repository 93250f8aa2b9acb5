#pragma once
// Git for the code under test: a shell script named "git" in a directory,
// chosen through QUORVANTA_GIT while this lives. The program looks up its
// choice of Git again when the script comes and when it goes.

#include <filesystem>
#include <string>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::testing {

class GitScript {
 public:
  GitScript(const std::filesystem::path& directory, const std::string& body) {
    write_script(directory / "git", body);
    environment_.set("QUORVANTA_GIT", (directory / "git").string());
    discovery_cache::advance();
  }
  ~GitScript() { discovery_cache::advance(); }
  GitScript(const GitScript&) = delete;
  GitScript& operator=(const GitScript&) = delete;

 private:
  ScopedEnvironment environment_;
};

}  // namespace quorvanta::testing
