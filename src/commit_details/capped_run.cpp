/*
 * Starts a child, drains its two output streams in one poll loop until both are closed, and only
 * then collects the exit status. Reading both together keeps the child from blocking on one full
 * pipe while the other is being read. Bytes past the limit are still read, but dropped.
 */
#include "commit_details/capped_run.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quorvanta::commit_details {
namespace {

struct Stream {
  support::UniqueFd fd;
  // Points into the CappedOutput being filled, which must outlive the stream.
  std::string* head;
  std::uint64_t count = 0;
};

// Reads what is ready; closes the stream at its end or on a read error.
void read_ready(Stream& stream, std::size_t keep) {
  char buffer[65536];
  const ssize_t read = ::read(stream.fd.get(), buffer, sizeof buffer);
  if (read > 0) {
    const auto size = static_cast<std::size_t>(read);
    stream.count += size;
    // With a `keep` of 10 and 8 bytes held, a read of 5 appends 2, while the count still grows by
    // 5.
    if (stream.head->size() < keep)
      stream.head->append(buffer, std::min(size, keep - stream.head->size()));
  } else if (read == 0 || (errno != EINTR && errno != EAGAIN)) {
    // EINTR and EAGAIN leave the stream open, and the next poll tries it again.
    stream.fd.reset();
  }
}

}  // namespace

std::expected<CappedOutput, CappedRunError> run_capped(const support::ProcessSpec& spec,
                                                       std::size_t keep) {
  auto spawned = support::ChildProcess::spawn(spec);
  if (!spawned) return std::unexpected(CappedRunError{false, spawned.error()});
  support::ChildProcess child = std::move(*spawned);

  CappedOutput output;
  Stream out{child.take_stdout(), &output.stdout_head};
  Stream err{child.take_stderr(), &output.stderr_head};
  while (out.fd || err.fd) {
    pollfd fds[2];
    nfds_t count = 0;
    Stream* streams[2];
    for (Stream* stream : {&out, &err}) {
      if (!stream->fd) continue;
      streams[count] = stream;
      fds[count++] = {stream->fd.get(), POLLIN, 0};
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      // The child is killed and reaped when it goes out of scope.
      return std::unexpected(CappedRunError{true, support::system_error_text(errno)});
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Tests for any event, not just POLLIN: a hangup can come alone, and only the read that
      // follows closes the stream and lets the loop end.
      if (fds[i].revents != 0) read_ready(*streams[i], keep);
    }
  }
  auto status = child.wait();
  if (!status) return std::unexpected(CappedRunError{true, status.error()});
  output.status = *status;
  output.stdout_byte_count = out.count;
  return output;
}

}  // namespace quorvanta::commit_details
