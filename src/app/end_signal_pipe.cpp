#include "app/end_signal_pipe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace quorvanta::app {
namespace {

// Where the handler writes; a handler can reach nothing else.
std::atomic<int> handler_write_end{-1};

void on_signal(int signal) {
  const int saved_errno = errno;
  const int fd = handler_write_end.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe drops the byte: the reader is awake already.
    (void)!::write(fd, &number, 1);
  }
  errno = saved_errno;
}

void restore_defaults(std::span<const int> signals) {
  for (const int signal : signals) std::signal(signal, SIG_DFL);
}

}  // namespace

std::expected<EndSignalPipe, std::string> EndSignalPipe::open(std::span<const int> signals) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  EndSignalPipe pipe{support::UniqueFd(ends[0]), support::UniqueFd(ends[1]), signals};
  handler_write_end.store(pipe.write_end_.get());
  struct sigaction action{};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : signals) {
    if (::sigaction(signal, &action, nullptr) != 0) {
      const std::string failure = std::string("sigaction: ") + std::strerror(errno);
      restore_defaults(signals);
      handler_write_end.store(-1);
      return std::unexpected(failure);
    }
  }
  pipe.installed_ = true;
  // Signals blocked by whoever started this process would never arrive.
  sigset_t unblocked;
  sigemptyset(&unblocked);
  for (const int signal : signals) sigaddset(&unblocked, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  return pipe;
}

EndSignalPipe::EndSignalPipe(support::UniqueFd read_end, support::UniqueFd write_end, std::span<const int> signals)
    : read_end_(std::move(read_end)), write_end_(std::move(write_end)), signals_(signals) {}

EndSignalPipe::EndSignalPipe(EndSignalPipe&& other) noexcept
    : read_end_(std::move(other.read_end_)),
      write_end_(std::move(other.write_end_)),
      signals_(other.signals_),
      installed_(std::exchange(other.installed_, false)) {}

EndSignalPipe::~EndSignalPipe() {
  if (!installed_) return;
  restore_defaults(signals_);
  handler_write_end.store(-1);
}

int EndSignalPipe::take() const {
  unsigned char number = 0;
  for (;;) {
    const ssize_t got = ::read(read_end_.get(), &number, 1);
    if (got == 1) return number;
    if (got < 0 && errno == EINTR) continue;
    return 0;
  }
}

int EndSignalPipe::take_within(std::chrono::milliseconds wait) const {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (const int signal = take(); signal != 0) return signal;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd readable{read_end_.get(), POLLIN, 0};
    (void)::poll(&readable, 1, static_cast<int>(left.count()) + 1);
  }
}

void EndSignalPipe::forget_in_child() {
  if (installed_) restore_defaults(signals_);
  installed_ = false;
  handler_write_end.store(-1);
  read_end_.reset();
  write_end_.reset();
}

}  // namespace quorvanta::app
