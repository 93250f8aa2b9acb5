/*
 * Opens pseudo-terminals and runs programs on them. A spawn first builds the whole exec image in
 * the parent, then forks; the child sets itself up and executes, while the parent blocks on a pipe
 * that carries either an errno value or end of file. From then on the child's state is its pid and
 * an exit code that is filled in once, when it is reaped, and waiting, killing and destruction all
 * go through that one reaping step.
 */
#include "terminal/pty.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/process.hpp"

extern "C" char** environ;

namespace quorvanta::terminal {
namespace {

using support::system_error_text;
using support::UniqueFd;

// argv and envp as the exec call wants them, built before the fork.
struct ExecImage {
  std::string executable;
  std::vector<std::string> argument_storage;
  std::vector<std::string> environment_storage;
  // Points into argument_storage and ends with a null pointer; envp does the same for
  // environment_storage. Moving the image keeps these pointers valid, because a moved vector hands
  // over its buffer, but a copy would still point at the source's strings.
  std::vector<char*> argv;
  std::vector<char*> envp;
};

std::string child_path(const PtyCommand& command) {
  // Searches from the back, so the last of several PATH settings counts.
  for (auto it = command.environment.rbegin(); it != command.environment.rend(); ++it) {
    if (it->first == "PATH") return it->second;
  }
  const char* inherited = std::getenv("PATH");
  return inherited != nullptr ? inherited : "/usr/local/bin:/usr/bin:/bin";
}

std::expected<ExecImage, std::string> exec_image(const PtyCommand& command) {
  ExecImage image;
  if (command.program.find('/') != std::string::npos) {
    image.executable = command.program;
  } else {
    auto found = support::find_on_path(command.program, child_path(command));
    // An empty program name contains no slash and so ends up in this branch, where it is refused
    // like a program that was not found.
    if (!found || command.program.empty()) return std::unexpected(system_error_text(ENOENT));
    image.executable = found->native();
  }
  // argv[0] is the program as the caller wrote it, not the path it resolved to.
  image.argument_storage.push_back(command.program);
  image.argument_storage.insert(image.argument_storage.end(), command.arguments.begin(),
                                command.arguments.end());
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An inherited entry without "=" is taken whole as its name, since substr accepts npos as a
    // length.
    const auto name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [set_name, value] : command.environment) replaced |= set_name == name;
    if (!replaced) image.environment_storage.emplace_back(text);
  }
  for (const auto& [name, value] : command.environment) {
    image.environment_storage.push_back(name + "=" + value);
  }
  // Pointers are taken only once both storage vectors are complete; a later push_back could
  // reallocate and leave them dangling.
  for (auto& argument : image.argument_storage) image.argv.push_back(argument.data());
  image.argv.push_back(nullptr);
  for (auto& entry : image.environment_storage) image.envp.push_back(entry.data());
  image.envp.push_back(nullptr);
  return image;
}

// Runs in the forked child: only async-signal-safe calls. Never returns.
[[noreturn]] void become_program(const ExecImage& image, const char* directory, int slave,
                                 int error_pipe) {
  // The parent takes a full int on the pipe as a failed start. _exit skips the exit handlers and
  // stream buffers copied from the parent.
  auto fail = [&](int error) {
    (void)!::write(error_pipe, &error, sizeof error);
    ::_exit(127);
  };
  // Must come before TIOCSCTTY: only a session leader without a controlling terminal can acquire
  // one.
  if (::setsid() < 0) fail(errno);
  if (::ioctl(slave, TIOCSCTTY, 0) < 0) fail(errno);
  for (int target = 0; target <= 2; ++target) {
    if (::dup2(slave, target) < 0) fail(errno);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across an exec, so each is set back to its default. The calls for
  // SIGKILL and SIGSTOP fail, which does no harm.
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  sigset_t empty;
  // The signal mask also survives the exec; a signal blocked in the forking thread would otherwise
  // stay blocked in the program.
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  // Marks the descriptors instead of closing them, because error_pipe must stay writable until the
  // exec succeeds.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) < 0) fail(errno);
  // Runs before the exec, so an executable given as a relative path is looked up from this
  // directory.
  if (::chdir(directory) < 0) fail(errno);
  ::execve(image.executable.c_str(), image.argv.data(), image.envp.data());
  fail(errno);
  ::_exit(127);
}

}  // namespace

std::expected<PseudoTerminal, std::string> PseudoTerminal::open(std::uint16_t rows,
                                                                 std::uint16_t columns) {
  struct winsize size {};
  size.ws_row = rows;
  size.ws_col = columns;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) < 0) {
    return std::unexpected(system_error_text(errno));
  }
  PseudoTerminal terminal;
  terminal.master_.reset(master);
  terminal.slave_.reset(slave);
  for (int fd : {master, slave}) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) return std::unexpected(system_error_text(errno));
  }
  return terminal;
}

std::expected<support::UniqueFd, std::string> PseudoTerminal::duplicate_master() const {
  // The duplicate shares the open file description, so status flags such as O_NONBLOCK apply to
  // both descriptors. Close-on-exec is set in the same call, leaving no moment in which another
  // thread's exec could inherit it.
  const int fd = ::fcntl(master_.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  return UniqueFd(fd);
}

std::expected<void, std::string> PseudoTerminal::resize(std::uint16_t rows,
                                                        std::uint16_t columns) const {
  struct winsize size {};
  size.ws_row = rows;
  size.ws_col = columns;
  // When the size changes, the kernel sends SIGWINCH to the terminal's foreground process group.
  if (::ioctl(master_.get(), TIOCSWINSZ, &size) < 0) {
    return std::unexpected(system_error_text(errno));
  }
  return {};
}

std::expected<PtyChild, std::string> PtyChild::spawn(const PtyCommand& command, int slave) {
  auto image = exec_image(command);
  if (!image) return std::unexpected(std::move(image.error()));
  // Copied before the fork, because the child may not allocate memory.
  const std::string directory = command.working_directory.native();
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) < 0) return std::unexpected(system_error_text(errno));
  UniqueFd error_read(pipe_ends[0]);
  UniqueFd error_write(pipe_ends[1]);

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(system_error_text(errno));
  if (pid == 0) become_program(*image, directory.c_str(), slave, error_write.get());

  PtyChild child(pid);
  // The parent's write end has to go first; while it is open, the read below would never see end
  // of file.
  error_write.reset();
  int error = 0;
  ssize_t got = 0;
  do {
    // Blocks until the child has either executed, which closes its write end and gives 0 bytes, or
    // written its errno value.
    got = ::read(error_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    child.reap(0);  // the child ends right after reporting
    return std::unexpected(system_error_text(error));
  }
  return child;
}

// The source's pid becomes -1, so its destructor does not kill the child that now belongs to the
// new object.
PtyChild::PtyChild(PtyChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_code_(std::move(other.exit_code_)) {}

PtyChild::~PtyChild() {
  if (pid_ > 0 && !exit_code_) (void)kill();
}

bool PtyChild::reap(int options) {
  // After a successful wait the system may give the pid to another process, so the stored result
  // is used and waitpid is not called again.
  if (exit_code_) return true;
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(pid_, &status, options);
  } while (result < 0 && errno == EINTR);
  if (result != pid_) return false;
  // An exit with status 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
  exit_code_ = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status))
                                 : 128U + static_cast<std::uint32_t>(WTERMSIG(status));
  return true;
}

std::expected<std::optional<std::uint32_t>, std::string> PtyChild::try_wait() {
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  if (!exit_code_) {
    // reap returns false both for a running child and for a failed waitpid. Clearing errno first
    // tells them apart, as a running child leaves it at 0.
    errno = 0;
    if (!reap(WNOHANG) && errno != 0) return std::unexpected(system_error_text(errno));
  }
  return exit_code_;
}

std::expected<void, std::string> PtyChild::kill() {
  if (pid_ <= 0 || exit_code_) return {};
  // Collects a child that has already ended, so that it is not signalled.
  if (reap(WNOHANG)) return {};
  if (::kill(pid_, SIGHUP) < 0 && errno != ESRCH) return std::unexpected(system_error_text(errno));
  for (int check = 0; check < 5; ++check) {
    if (reap(WNOHANG)) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (reap(WNOHANG)) return {};
  if (::kill(pid_, SIGKILL) < 0 && errno != ESRCH) return std::unexpected(system_error_text(errno));
  // Can wait without WNOHANG because SIGKILL cannot be caught or ignored.
  if (!reap(0)) return std::unexpected(system_error_text(errno));
  return {};
}

}  // namespace quorvanta::terminal
