/*
 * Runs Git in a repository and passes its standard output to a callback line by line while Git is
 * still running. One loop polls both pipes, read_some appends what has arrived to that stream's
 * buffer, and hand_over_lines takes the complete lines out of the standard output one. The
 * callback runs on the calling thread and stops the run by returning false. The exit status is
 * known only after both streams end, so an error can follow lines already handed over.
 */
#include "git_command/line_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "git_command/git_command.hpp"

namespace quorvanta::git_command {
namespace {

using repository::RepositoryError;

// Appends what one read gives; false at the end of the stream.
std::expected<bool, std::string> read_some(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    // Reads once per call, after poll reported the descriptor; a further read on a drained pipe
    // could block. The loop only repeats a read interrupted by a signal.
    const auto count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      return true;
    }
    if (count == 0) return false;
    if (errno != EINTR) return std::unexpected(support::system_error_text(errno));
  }
}

// Hands over every complete line of `pending`; false once the reader stopped.
bool hand_over_lines(std::string& pending, const std::function<bool(std::string_view)>& on_line) {
  // From "ab\r\ncd" the callback gets "ab" and "cd" stays for the next read. Each line is a view
  // into `pending`, valid only during the call, so the erase waits until the loop is over.
  std::size_t start = 0;
  bool more = true;
  for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
    std::string_view line(pending.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    if (!on_line(line)) {
      more = false;
      break;
    }
  }
  pending.erase(0, start);
  return more;
}

}  // namespace

std::expected<LineStreamEnd, RepositoryError> stream_stdout_lines(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    const std::function<bool(std::string_view)>& on_line) {
  auto git = command();
  if (!git) return std::unexpected(std::move(git.error()));
  const auto started = std::chrono::steady_clock::now();
  if (auto added = add_repository_arguments(*git, repository, arguments); !added) {
    return std::unexpected(std::move(added.error()));
  }
  git->own_process_group = true;
  auto child = support::ChildProcess::spawn(*git);
  if (!child) return std::unexpected(RepositoryError::git_unavailable(child.error()));

  auto out = child->take_stdout();
  auto err = child->take_stderr();
  std::string pending;
  std::string errors;
  // The child, with its process group, is killed and reaped as it goes out
  // of scope. A stuck one is killed by its rule, which ends its outputs.
  const auto stuck = [&] {
    // For {"-c", "a=b", "log"} the index is 2 and the name "log"; with nothing after the pairs the
    // name is empty.
    const auto name = command_name_index(arguments);
    return stuck_run(repository, name < arguments.size() ? arguments[name] : std::string(),
                     child->waited_on());
  };
  // Both pipes are drained together, since Git would block on a full error pipe if only its output
  // were read.
  while (out || err) {
    pollfd watched[2];
    nfds_t count = 0;
    if (out) watched[count++] = {out.get(), POLLIN, 0};
    if (err) watched[count++] = {err.get(), POLLIN, 0};
    const int ready = ::poll(watched, count, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(RepositoryError::git_unavailable(support::system_error_text(errno)));
    }
    for (nfds_t index = 0; index < count; ++index) {
      // A hang-up without data also sets revents; the read then returns zero and closes that
      // stream.
      if (watched[index].revents == 0) continue;
      // Compared by descriptor, because the error pipe moves to index 0 once standard output has
      // ended.
      const bool is_out = out && watched[index].fd == out.get();
      auto more = read_some(watched[index].fd, is_out ? pending : errors);
      if (!more) return std::unexpected(RepositoryError::git_unavailable(more.error()));
      if (!*more) {
        if (is_out) {
          out.reset();
        } else {
          err.reset();
        }
        continue;
      }
      if (is_out && !hand_over_lines(pending, on_line)) {
        // Killed first, or the wait would last until Git ended by itself.
        child->kill();
        (void)child->wait();
        return LineStreamEnd::Stopped;
      }
    }
  }
  auto status = child->wait();
  if (!status) return std::unexpected(RepositoryError::git_unavailable(status.error()));
  // Comes before the status check, which would report the killed run as an ordinary Git failure.
  if (child->stuck()) return std::unexpected(stuck());
  log_duration(repository, arguments, std::chrono::steady_clock::now() - started, *status);
  if (!status->success()) {
    return std::unexpected(RepositoryError::git_failed(combined_output_bytes("", errors)));
  }
  // A last line without a line feed.
  if (!pending.empty()) {
    if (pending.ends_with('\r')) pending.pop_back();
    // The callback's answer no longer matters here, as nothing is left to stop.
    on_line(pending);
  }
  return LineStreamEnd::Finished;
}

}  // namespace quorvanta::git_command
