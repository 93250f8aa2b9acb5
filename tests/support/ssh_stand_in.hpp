#pragma once
// A stand-in `ssh` first on PATH for the Git a test runs: `ssh_script` is
// written as `<root>/bin/ssh`, the login shell does nothing, no other SSH
// program or Git is named by the environment, and the tool configuration is
// the test's own, under `<root>/config` (the caller holds a
// ScopedToolConfiguration and the ScopedEnvironment for as long as the test).

#include <filesystem>
#include <string>

#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::testing {

// The last argument `ssh` gets is the remote command; a stand-in ends with
// this to run it here.
inline constexpr const char* kRunRemoteCommand = "for last; do :; done\nexec /bin/sh -c \"$last\"\n";

// Points `environment` at the stand-in; answers it for further settings.
inline ScopedEnvironment& use_ssh_stand_in(ScopedEnvironment& environment, const std::filesystem::path& root,
                                           const std::string& ssh_script) {
  write_script(root / "shell", "exit 0\n");
  write_script(root / "bin/ssh", ssh_script);
  environment.set("SHELL", (root / "shell").string())
      .set("PATH", (root / "bin").string() + ":/usr/bin:/bin")
      .unset("GIT_SSH_COMMAND")
      .unset("GIT_SSH")
      .unset("GIT_SSH_VARIANT")
      .unset("QUORVANTA_GIT")
      .unset("QUORVANTA_BUNDLED_GIT_DIR");
  tool_configuration::initialize(root / "config");
  return environment;
}

}  // namespace quorvanta::testing
