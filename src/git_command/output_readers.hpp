#pragma once
// Reading a running Git's two output streams on threads of their own, so that
// the run can publish what arrived so far while it waits.

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "repository/repository_error.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::git_command {

// What the readers collected so far; both buffers behind one mutex.
struct ProcessOutputBuffers {
  std::mutex mutex;
  std::string stdout_bytes;  // guarded by mutex
  std::string stderr_bytes;  // guarded by mutex
};

// Two reader threads, standard output first. Each reads chunks of 8192 bytes
// until the end of its stream or a read error. Destruction joins them, so the
// writers of the pipes must be gone (or killed) first.
class OutputReaders {
 public:
  explicit OutputReaders(ProcessOutputBuffers& buffers) : buffers_(buffers) {}
  OutputReaders(const OutputReaders&) = delete;
  OutputReaders& operator=(const OutputReaders&) = delete;

  // Starts both readers; the error is why a thread could not be started.
  std::expected<void, std::string> start(support::UniqueFd stdout_pipe,
                                         support::UniqueFd stderr_pipe);

  // Joins both readers and copies what they read into a process output with
  // the exit status; a reader that failed or ended abnormally is an error.
  std::expected<support::ProcessOutput, repository::RepositoryError> process_output(
      const support::ExitStatus& status);

 private:
  struct Outcome {
    bool panicked = false;
    std::optional<std::string> read_error;
  };

  static void read_stream(support::UniqueFd pipe, std::string ProcessOutputBuffers::*target,
                          ProcessOutputBuffers& buffers, Outcome& outcome);

  ProcessOutputBuffers& buffers_;
  Outcome stdout_outcome_;
  Outcome stderr_outcome_;
  // Declared last: joined first on destruction, before the outcomes go.
  std::jthread stdout_reader_;
  std::jthread stderr_reader_;
};

}  // namespace quorvanta::git_command
