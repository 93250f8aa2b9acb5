#include "support/process.hpp"

#include "support/process_watchdog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "support/command_line_limit.hpp"
#include "support/path_kinds.hpp"

extern char** environ;

namespace quorvanta::support {
namespace {

// Writing into a pipe whose reader has gone must fail with EPIPE rather than
// end this process.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::map<std::string, std::string> inherited_environment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return variables;
}

std::map<std::string, std::string> child_environment(const ProcessSpec& spec) {
  auto variables = spec.inherit_environment ? inherited_environment()
                                            : std::map<std::string, std::string>{};
  for (const auto& change : spec.environment) {
    if (change.value) {
      variables[change.name] = *change.value;
    } else {
      variables.erase(change.name);
    }
  }
  return variables;
}

bool is_executable_file(const std::filesystem::path& candidate) {
  struct stat info {};
  return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(candidate.c_str(), X_OK) == 0;
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

ExitStatus decode_wait_status(int status) {
  ExitStatus exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

// RAII wrappers for the spawn attribute objects.
struct SpawnActions {
  posix_spawn_file_actions_t value;
  SpawnActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

std::string system_error_text(int error_number) {
  char buffer[256];
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::optional<std::string> ProcessSpec::environment_value(std::string_view name) const {
  for (auto it = environment.rbegin(); it != environment.rend(); ++it) {
    if (it->name == name) return it->value;
  }
  if (!inherit_environment) return std::nullopt;
  const std::string key(name);
  if (const char* value = ::getenv(key.c_str())) return std::string(value);
  return std::nullopt;
}

std::optional<std::filesystem::path> find_on_path(const std::filesystem::path& program,
                                                  std::string_view path_value) {
  std::size_t start = 0;
  while (start <= path_value.size()) {
    auto end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    const auto directory = path_value.substr(start, end - start);
    const std::filesystem::path candidate =
        (directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory)) /
        program;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const ProcessSpec& spec) {
  ignore_sigpipe_once();

  // The program would get its text cut short at the NUL.
  if (holds_nul(spec.program) ||
      std::ranges::any_of(spec.arguments, [](const std::string& argument) {
        return argument.find('\0') != std::string::npos;
      })) {
    return std::unexpected(std::string(kNulInCommandLine));
  }
  std::filesystem::path executable = spec.program;
  if (spec.program.native().find('/') == std::string::npos) {
    const auto path_value = spec.environment_value("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    auto found = find_on_path(spec.program, path_value);
    if (!found) return std::unexpected(system_error_text(ENOENT));
    executable = std::move(*found);
  }

  SpawnActions actions;
  SpawnAttributes attributes;
  Pipe stdin_pipe, stdout_pipe, stderr_pipe;

  if (spec.stdin_mode == StdinMode::Piped) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    stdin_pipe = std::move(*made);
    posix_spawn_file_actions_adddup2(&actions.value, stdin_pipe.read.get(), STDIN_FILENO);
  } else if (spec.stdin_mode == StdinMode::Null) {
    posix_spawn_file_actions_addopen(&actions.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  const OutputMode stderr_mode = spec.stderr_mode.value_or(spec.output_mode);
  for (const auto& [mode, target, fd] : {std::tuple{spec.output_mode, &stdout_pipe, STDOUT_FILENO},
                                         std::tuple{stderr_mode, &stderr_pipe, STDERR_FILENO}}) {
    if (mode == OutputMode::Captured) {
      auto made = make_pipe();
      if (!made) return std::unexpected(made.error());
      *target = std::move(*made);
      posix_spawn_file_actions_adddup2(&actions.value, target->write.get(), fd);
    } else if (mode == OutputMode::Null) {
      posix_spawn_file_actions_addopen(&actions.value, fd, "/dev/null", O_WRONLY, 0);
    }
  }
  // Descriptors that other code opened without close-on-exec stay with us.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);
  if (spec.working_directory) {
    posix_spawn_file_actions_addchdir_np(&actions.value, spec.working_directory->c_str());
  }

  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes.value, &default_signals);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  posix_spawnattr_setsigmask(&attributes.value, &empty_mask);
  if (spec.own_process_group || spec.no_progress) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes.value, 0);
  }
  posix_spawnattr_setflags(&attributes.value, flags);

  std::vector<std::string> argv_storage;
  argv_storage.reserve(spec.arguments.size() + 1);
  argv_storage.push_back(spec.program.native());
  argv_storage.insert(argv_storage.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argv_storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_storage;
  for (const auto& [name, value] : child_environment(spec)) env_storage.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_storage) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int result = ::posix_spawn(&pid, executable.c_str(), &actions.value, &attributes.value,
                                   argv.data(), envp.data());
  if (result == E2BIG) {
    std::size_t longest = 0;
    for (const auto& argument : spec.arguments) longest = std::max(longest, argument.size());
    return std::unexpected(std::string(kCommandLineTooLong) + " (its longest argument has " +
                           std::to_string(longest) + " bytes)");
  }
  if (result != 0) return std::unexpected(system_error_text(result));

  ChildProcess child;
  child.pid_ = pid;
  child.own_process_group_ = spec.own_process_group || spec.no_progress.has_value();
  if (spec.no_progress) {
    child.watch_ = std::make_shared<ProgressWatch>();
    child.watch_->group = pid;
    child.watch_->window = spec.no_progress->window;
    child.watch_->network_waits_are_progress = spec.no_progress->network_waits_are_progress;
    child.watch_->on_stuck = spec.no_progress->on_stuck;
    for (const auto* pipe : {&stdout_pipe.read, &stderr_pipe.read}) {
      struct stat info {};
      if (*pipe && ::fstat(pipe->get(), &info) == 0) child.watch_->owner_pipes.push_back(info.st_ino);
    }
    watch_progress(child.watch_);
  }
  child.stdin_ = std::move(stdin_pipe.write);
  child.stdout_ = std::move(stdout_pipe.read);
  child.stderr_ = std::move(stderr_pipe.read);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_process_group_(other.own_process_group_),
      watch_(std::move(other.watch_)),
      status_(std::move(other.status_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    reap_on_destruction();
    pid_ = std::exchange(other.pid_, -1);
    own_process_group_ = other.own_process_group_;
    watch_ = std::move(other.watch_);
    status_ = std::move(other.status_);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { reap_on_destruction(); }

void ChildProcess::reap_on_destruction() {
  if (pid_ <= 0 || status_) return;
  (void)kill();
  (void)wait();
}

bool ChildProcess::stuck() const {
  if (!watch_) return false;
  std::scoped_lock lock(watch_->mutex);
  return watch_->stuck;
}

std::optional<std::string> ChildProcess::waited_on() const {
  if (!watch_) return std::nullopt;
  std::scoped_lock lock(watch_->mutex);
  return watch_->waited_on;
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  if (status_) return status_;
  int status = 0;
  // A watched child is reaped under its watch's lock, so that the watchdog
  // never kills a group whose id was given to another process since.
  std::unique_lock<std::mutex> watched;
  if (watch_) watched = std::unique_lock(watch_->mutex);
  const pid_t result = ::waitpid(pid_, &status, WNOHANG);
  if (result < 0) return std::unexpected(system_error_text(errno));
  if (result == 0) return std::optional<ExitStatus>{};
  if (watch_) watch_->reaped = true;
  status_ = decode_wait_status(status);
  return status_;
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (status_) return *status_;
  if (watch_) {
    // Waits for the end without reaping, then reaps as try_wait does.
    siginfo_t info{};
    int waited;
    do {
      waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) return std::unexpected(system_error_text(errno));
    auto reaped = try_wait();
    if (!reaped) return std::unexpected(std::move(reaped.error()));
    if (*reaped) return **reaped;
  }
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return std::unexpected(system_error_text(errno));
  status_ = decode_wait_status(status);
  return *status_;
}

std::expected<void, std::string> ChildProcess::kill() {
  if (pid_ <= 0 || status_) return {};
  const pid_t target = own_process_group_ ? -pid_ : pid_;
  if (::kill(target, SIGKILL) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

namespace {

// Drains output and feeds input with poll() until both outputs close or the
// deadline passes.
struct Exchange {
  UniqueFd input;
  UniqueFd out;
  UniqueFd err;
  std::string_view pending_input;
  std::optional<std::size_t> cap;
  ProcessOutput* result;

  void append(std::string& target, const char* data, std::size_t size) const {
    if (cap && target.size() + size > *cap) {
      target.append(data, *cap - std::min(*cap, target.size()));
      result->output_truncated = true;
      return;
    }
    target.append(data, size);
  }

  // Reads what is ready; closes the descriptor at end of file.
  void read_from(UniqueFd& fd, std::string& target) const {
    char buffer[65536];
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count > 0) {
      append(target, buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      fd.reset();
    }
  }

  void write_input() {
    const ssize_t count = ::write(input.get(), pending_input.data(),
                                  std::min<std::size_t>(pending_input.size(), 65536));
    if (count >= 0) {
      pending_input.remove_prefix(static_cast<std::size_t>(count));
      if (pending_input.empty()) input.reset();
    } else if (errno != EINTR && errno != EAGAIN) {
      result->input_error = system_error_text(errno);
      input.reset();
    }
  }
};

// Polls until the child ends or `until` passes, and kills it then; true when
// it had to be killed.
std::expected<bool, std::string> kill_unless_ended_by(ChildProcess& child,
                                                      std::chrono::steady_clock::time_point until) {
  for (;;) {
    auto ended = child.try_wait();
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return false;
    if (std::chrono::steady_clock::now() >= until) {
      (void)child.kill();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const ProcessSpec& spec,
                                                      const RunOptions& options) {
  auto spawned = ChildProcess::spawn(spec);
  if (!spawned) return std::unexpected(spawned.error());
  return run_to_end(*spawned, options);
}

std::expected<ProcessOutput, std::string> run_to_end(ChildProcess& child,
                                                     const RunOptions& options) {
  ProcessOutput output;
  Exchange exchange{child.take_stdin(), child.take_stdout(), child.take_stderr(),
                    options.input,      options.output_cap, &output};
  if (exchange.input && exchange.pending_input.empty()) exchange.input.reset();
  if (exchange.input) ::fcntl(exchange.input.get(), F_SETFL, O_NONBLOCK);

  using Clock = std::chrono::steady_clock;
  const bool has_deadline = options.deadline.has_value();
  const auto deadline = Clock::now() + options.deadline.value_or(std::chrono::milliseconds(0));
  while (exchange.out || exchange.err || exchange.input) {
    pollfd fds[3];
    nfds_t count = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (exchange.out) out_index = static_cast<int>(count), fds[count++] = {exchange.out.get(), POLLIN, 0};
    if (exchange.err) err_index = static_cast<int>(count), fds[count++] = {exchange.err.get(), POLLIN, 0};
    if (exchange.input) in_index = static_cast<int>(count), fds[count++] = {exchange.input.get(), POLLOUT, 0};

    int timeout_ms = -1;
    if (has_deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        output.timed_out = true;
        (void)child.kill();
        break;
      }
      timeout_ms = static_cast<int>(std::min<long long>(left.count() + 1, 60'000));
    }
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (out_index >= 0 && fds[out_index].revents != 0) exchange.read_from(exchange.out, output.stdout_bytes);
    if (err_index >= 0 && fds[err_index].revents != 0) exchange.read_from(exchange.err, output.stderr_bytes);
    if (in_index >= 0 && fds[in_index].revents != 0) {
      if ((fds[in_index].revents & (POLLERR | POLLHUP)) != 0) {
        output.input_error = system_error_text(EPIPE);
        exchange.input.reset();
      } else {
        exchange.write_input();
      }
    }
  }
  // Descendants that inherited the pipes can keep them open after a kill;
  // closing our ends first keeps wait() from depending on them.
  exchange = Exchange{};
  // A child can close its outputs and go on running; the deadline still holds.
  if (has_deadline && !output.timed_out) {
    auto killed = kill_unless_ended_by(child, deadline);
    if (!killed) return std::unexpected(killed.error());
    output.timed_out = *killed;
  }
  auto status = child.wait();
  if (!status) return std::unexpected(status.error());
  output.status = *status;
  output.stuck = child.stuck();
  output.waited_on = child.waited_on();
  return output;
}

}  // namespace quorvanta::support
