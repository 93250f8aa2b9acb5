#pragma once
// The one way this program starts a child process.
//
// A child gets an argv vector (never a shell string), an explicit environment
// built from ours with changes applied, an optional working directory, standard
// input closed (the null device) or piped, and optionally a process group of
// its own so that a cancel or a deadline can kill everything it started. Every
// descriptor we open is close-on-exec. A ChildProcess that goes out of scope
// before it was waited for is killed and reaped, so no child is ever left
// behind as a zombie.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/unique_fd.hpp"

namespace quorvanta::support {

// Inherited leaves the stream as this process has it (for programs started
// for the user, such as a browser or an editor).
enum class StdinMode { Null, Piped, Inherited };
enum class OutputMode { Captured, Null, Inherited };

// One change to the inherited environment: a value sets the variable (an empty
// value sets it empty), no value removes it.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
};

// A child of the program's own work is judged by its progress, never by a
// clock: once its whole group made no progress for `window` (no CPU time
// used, nothing read or written, nothing running or waiting on the disk) the
// group is killed, and `on_stuck` is called once, on another thread, with the
// file it waited on when one was found (process_watchdog.hpp).
struct NoProgressRule {
  std::chrono::milliseconds window;
  // A run that talks to a remote: a wait on the connection counts as progress.
  bool network_waits_are_progress = false;
  std::function<void(const std::optional<std::string>& waited_on)> on_stuck;
};

struct ProcessSpec {
  // A path, or a bare name looked up on the child's PATH.
  std::filesystem::path program;
  std::vector<std::string> arguments;
  bool inherit_environment = true;
  std::vector<EnvironmentChange> environment;  // applied in order, the last one wins
  std::optional<std::filesystem::path> working_directory;
  StdinMode stdin_mode = StdinMode::Null;
  OutputMode output_mode = OutputMode::Captured;
  // Standard error apart from standard output (for example, output captured
  // and errors on the null device); unset, it follows output_mode.
  std::optional<OutputMode> stderr_mode;
  bool own_process_group = false;
  // Set, the child leads its own group and is watched by the rule, however
  // its caller reads or waits meanwhile.
  std::optional<NoProgressRule> no_progress;

  ProcessSpec& arg(std::string value) {
    arguments.push_back(std::move(value));
    return *this;
  }
  ProcessSpec& set_env(std::string name, std::string value) {
    environment.push_back({std::move(name), std::move(value)});
    return *this;
  }
  ProcessSpec& remove_env(std::string name) {
    environment.push_back({std::move(name), std::nullopt});
    return *this;
  }
  // The value this spec gives the variable, or the inherited one.
  [[nodiscard]] std::optional<std::string> environment_value(std::string_view name) const;
};

struct ProgressWatch;

struct ExitStatus {
  std::optional<int> code;    // set when the child exited normally
  std::optional<int> signal;  // set when a signal ended it
  [[nodiscard]] bool success() const { return code.has_value() && *code == 0; }
};

class ChildProcess {
 public:
  // Starts the child. The error is the operating system's description.
  static std::expected<ChildProcess, std::string> spawn(const ProcessSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] bool leads_process_group() const { return own_process_group_; }
  // True once the child's exit status was collected.
  [[nodiscard]] bool reaped() const { return status_.has_value(); }
  // True when the child made no progress for its rule's window and was
  // killed for it.
  [[nodiscard]] bool stuck() const;
  // The file the stuck child waited on, when one was found.
  [[nodiscard]] std::optional<std::string> waited_on() const;

  // The parent's ends of the pipes; each can be taken once.
  UniqueFd take_stdin() { return std::move(stdin_); }
  UniqueFd take_stdout() { return std::move(stdout_); }
  UniqueFd take_stderr() { return std::move(stderr_); }

  // Non-blocking: the status once the child has ended, nothing while it runs.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();
  // Blocks until the child ends.
  std::expected<ExitStatus, std::string> wait();
  // Sends SIGKILL to the child, or to its whole group when it leads one.
  // Nothing is sent once the child was reaped. The error is the operating
  // system's description.
  std::expected<void, std::string> kill();

 private:
  ChildProcess() = default;
  void reap_on_destruction();

  pid_t pid_ = -1;
  bool own_process_group_ = false;
  std::shared_ptr<ProgressWatch> watch_;
  std::optional<ExitStatus> status_;
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
};

struct RunOptions {
  std::string input;  // written to standard input when the spec pipes it
  std::optional<std::chrono::milliseconds> deadline;
  std::optional<std::size_t> output_cap;  // per stream; the rest is read and dropped
};

struct ProcessOutput {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
  bool timed_out = false;
  // The child was killed for making no progress (NoProgressRule), waiting on
  // `waited_on` when that was found.
  bool stuck = false;
  std::optional<std::string> waited_on;
  bool output_truncated = false;
  // Set when the input could not be written whole (for example, the child
  // exited before reading it): the operating system's description.
  std::optional<std::string> input_error;
};

// Runs a child to its end, writing its input and draining both output streams
// concurrently. At the deadline the child (its group, when it leads one) is
// killed and `timed_out` is set. The error is the operating system's description
// of why the child could not be started or waited for.
std::expected<ProcessOutput, std::string> run_process(const ProcessSpec& spec,
                                                      const RunOptions& options = {});

// The second half of run_process, for callers that tell a failed start apart
// from a failure afterwards: feeds and drains a started child and waits for it.
// The deadline counts from this call and also bounds the wait after the child
// closed its outputs.
std::expected<ProcessOutput, std::string> run_to_end(ChildProcess& child,
                                                     const RunOptions& options = {});

// The operating system's description of an error number.
std::string system_error_text(int error_number);

// Where a bare program name resolves on a PATH value; none when not found.
std::optional<std::filesystem::path> find_on_path(const std::filesystem::path& program,
                                                  std::string_view path_value);

}  // namespace quorvanta::support
