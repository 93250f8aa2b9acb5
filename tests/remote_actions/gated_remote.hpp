#pragma once
// A remote that answers only when the test lets it: origin is reached over
// a stand-in `ssh` that marks its arrival and then waits for the test's go
// before it runs the remote's upload-pack. Between the two the test changes
// the repository as a user would while a slow fetch runs.

#include <chrono>
#include <filesystem>
#include <thread>

#include "remote_actions/remote_repository.hpp"
#include "support/process_scopes.hpp"
#include "support/scoped_environment.hpp"
#include "support/ssh_stand_in.hpp"

namespace quorvanta::testing {

class GatedRemote {
 public:
  explicit GatedRemote(RemoteRepository& repo) : repo_(repo) {
    const auto root = repo.root().path();
    // Waits for the go at most a while, so that a fetch that was expected
    // never to reach the remote cannot hold a failing test for good.
    use_ssh_stand_in(environment_, root,
                     std::string("touch \"$GATE_ARRIVED\"\n"
                                 "tries=0\n"
                                 "while [ ! -e \"$GATE_GO\" ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries+1)); done\n") +
                         kRunRemoteCommand)
        .set("GATE_ARRIVED", arrived().string())
        .set("GATE_GO", go().string());
    repo.git({"remote", "set-url", "origin", "ssh://git@example.test" + repo.origin.string()});
  }

  // Blocks until a fetch reached the remote (or a while passed); answers whether it did.
  bool wait_for_arrival() const {
    for (int tries = 0; tries < 400 && !std::filesystem::exists(arrived()); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::filesystem::exists(arrived());
  }
  void let_through() const { write_file(go(), ""); }
  // Closes the gate again for the next fetch.
  void reset() const {
    std::filesystem::remove(arrived());
    std::filesystem::remove(go());
  }

 private:
  [[nodiscard]] std::filesystem::path arrived() const { return repo_.root().path() / "arrived"; }
  [[nodiscard]] std::filesystem::path go() const { return repo_.root().path() / "go"; }

  RemoteRepository& repo_;
  ScopedEnvironment environment_;
  ScopedToolConfiguration tool_configuration_scope_;
};

}  // namespace quorvanta::testing
