#pragma once
// Children on pseudo-terminals.
//
// Everything the child needs (argv, envp, the program found on the PATH of
// its environment, the working directory) is prepared before the fork; the
// child only takes the terminal, resets its signals, marks every descriptor
// above 2 close-on-exec, changes directory and executes. An exec failure
// reaches the parent through a close-on-exec pipe, so a start either runs the
// program or reports why not, with no child left behind.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/unique_fd.hpp"

namespace quorvanta::terminal {

struct PtyCommand {
  std::string program;  // a path, or a bare name looked up on the PATH of `environment`
  std::vector<std::string> arguments;
  // Set over the application's own environment, which the child inherits otherwise.
  std::vector<std::pair<std::string, std::string>> environment;
  std::filesystem::path working_directory;
};

// Both sides of a pseudo-terminal; the slave side is given up once a child holds it.
class PseudoTerminal {
 public:
  // The error is the operating system's description.
  static std::expected<PseudoTerminal, std::string> open(std::uint16_t rows, std::uint16_t columns);

  [[nodiscard]] int master() const { return master_.get(); }
  [[nodiscard]] int slave() const { return slave_.get(); }
  void release_slave() { slave_.reset(); }
  // Another descriptor of the master side (for a reader or a writer).
  [[nodiscard]] std::expected<support::UniqueFd, std::string> duplicate_master() const;
  [[nodiscard]] std::expected<void, std::string> resize(std::uint16_t rows,
                                                        std::uint16_t columns) const;

 private:
  support::UniqueFd master_;
  support::UniqueFd slave_;
};

// A child started on the slave side of a pseudo-terminal, in a session of its
// own with the terminal as its controlling terminal. Killed and reaped when it
// goes, unless it was reaped before.
class PtyChild {
 public:
  static std::expected<PtyChild, std::string> spawn(const PtyCommand& command, int slave);

  PtyChild(PtyChild&& other) noexcept;
  PtyChild& operator=(PtyChild&& other) = delete;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild();

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Without waiting: the exit code once the child has ended (128 + the signal
  // for a child ended by a signal), nothing while it runs.
  std::expected<std::optional<std::uint32_t>, std::string> try_wait();

  // Hang-up signal, up to five checks 50 ms apart, then a forced kill; the
  // child is reaped. A reaped child is never signalled again.
  std::expected<void, std::string> kill();

 private:
  explicit PtyChild(pid_t pid) : pid_(pid) {}
  bool reap(int options);

  pid_t pid_ = -1;
  std::optional<std::uint32_t> exit_code_;
};

}  // namespace quorvanta::terminal
