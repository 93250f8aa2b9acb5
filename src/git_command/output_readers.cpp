/*
 * Drains a Git run's standard output and standard error at the same time, so that neither pipe can
 * fill up and block Git while the other is read. start gives each thread its pipe, the buffer it
 * appends to and an outcome slot that it alone writes. The buffers are shared under one mutex; the
 * outcomes need no lock, because process_output joins a thread before it looks at that thread's
 * outcome.
 */
#include "git_command/output_readers.hpp"

#include <cerrno>
#include <system_error>

namespace quorvanta::git_command {

using repository::RepositoryError;

void OutputReaders::read_stream(support::UniqueFd pipe, std::string ProcessOutputBuffers::*target,
                                ProcessOutputBuffers& buffers, Outcome& outcome) {
  try {
    char chunk[8192];
    for (;;) {
      const ssize_t count = ::read(pipe.get(), chunk, sizeof chunk);
      if (count == 0) return;
      if (count < 0) {
        // A signal cut the read short before any byte arrived, so it is simply tried again.
        if (errno == EINTR) continue;
        outcome.read_error = support::system_error_text(errno);
        return;
      }
      // Taken after the read, which may block for long: the lock is held for the append alone.
      std::lock_guard lock(buffers.mutex);
      (buffers.*target).append(chunk, static_cast<std::size_t>(count));
    }
  } catch (...) {
    // An exception that left a thread's function would terminate the whole program, so it becomes
    // a flag for process_output.
    outcome.panicked = true;
  }
}

std::expected<void, std::string> OutputReaders::start(support::UniqueFd stdout_pipe,
                                                      support::UniqueFd stderr_pipe) {
  try {
    stdout_reader_ =
        std::jthread(read_stream, std::move(stdout_pipe), &ProcessOutputBuffers::stdout_bytes,
                     std::ref(buffers_), std::ref(stdout_outcome_));
    stderr_reader_ =
        std::jthread(read_stream, std::move(stderr_pipe), &ProcessOutputBuffers::stderr_bytes,
                     std::ref(buffers_), std::ref(stderr_outcome_));
  } catch (const std::system_error& error) {
    // The first reader may already be running here; destruction waits for it to reach the end of
    // its pipe.
    return std::unexpected(std::string("could not start a Git output reader: ") + error.what());
  }
  return {};
}

std::expected<support::ProcessOutput, RepositoryError> OutputReaders::process_output(
    const support::ExitStatus& status) {
  if (stdout_reader_.joinable()) stdout_reader_.join();
  if (stdout_outcome_.panicked) {
    return std::unexpected(RepositoryError::git_failed("Git command output reader panicked"));
  }
  if (stdout_outcome_.read_error) {
    return std::unexpected(RepositoryError::git_failed(*stdout_outcome_.read_error));
  }
  if (stderr_reader_.joinable()) stderr_reader_.join();
  if (stderr_outcome_.panicked) {
    return std::unexpected(RepositoryError::git_failed("Git command error reader panicked"));
  }
  if (stderr_outcome_.read_error) {
    return std::unexpected(RepositoryError::git_failed(*stderr_outcome_.read_error));
  }
  support::ProcessOutput output;
  output.status = status;
  std::lock_guard lock(buffers_.mutex);
  output.stdout_bytes = buffers_.stdout_bytes;
  output.stderr_bytes = buffers_.stderr_bytes;
  return output;
}

}  // namespace quorvanta::git_command
