/*
 * Turns /proc text into counters that a caller can compare between two looks, and into the path or
 * pipe behind a blocked system call. read_groups scans /proc once and puts the processes into
 * their groups; its readings then feed waited_on_file, waits_on_network and waits_on_reader, which
 * open /proc again and so describe a later moment than the counters. Nothing is kept between
 * calls. A process or thread may end at any step, so a failed open, link or parse gives no answer
 * or a zero, not an error.
 */
#include "support/process_progress.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace quorvanta::support::progress {
namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

// A small /proc file whole; empty when it cannot be read (the process ended).
std::string small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const auto count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

std::optional<pid_t> process_id(std::string_view name) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole name has to be a positive number: "417" passes, while "self", ".." and "41x" do not,
  // which filters out the other entries of a /proc folder.
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

std::string proc(pid_t pid, std::string_view rest) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(rest);
}

// A process, or one thread of this process: where /proc describes it, and
// whose memory its system call's arguments point into.
struct Task {
  pid_t process = 0;
  std::string directory;  // "/proc/<pid>/" or "/proc/self/task/<tid>/"

  static Task of_process(pid_t pid) { return {pid, proc(pid, "")}; }
  static Task own_thread(pid_t thread) {
    return {::getpid(), "/proc/self/task/" + std::to_string(thread) + "/"};
  }
  std::string file(std::string_view rest) const { return directory + std::string(rest); }
};

std::optional<std::string> link_target(const std::string& path) {
  std::array<char, PATH_MAX> target{};
  const auto size = ::readlink(path.c_str(), target.data(), target.size());
  if (size <= 0) return std::nullopt;
  return std::string(target.data(), static_cast<std::size_t>(size));
}

// The fields of /proc/<pid>/stat after the command's name: state first.
struct Stat {
  char state = '?';
  pid_t group = 0;
  std::uint64_t cpu_ticks = 0;
};

std::optional<Stat> read_stat(const std::string& path) {
  const auto text = small_file(path);
  // The command's name may itself hold spaces and parentheses, so the fields are counted from the
  // last ')': in "7 (a) b) S 1 7" the state is S.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(text).substr(close + 1);
  std::vector<std::string_view> fields;
  while (!rest.empty() && fields.size() < 13) {
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const auto end = std::min(rest.find(' '), rest.size());
    if (end > 0) fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  if (fields.size() < 13) return std::nullopt;
  Stat stat;
  stat.state = fields[0].front();
  std::uint64_t user = 0, system = 0;
  // Counted from the state at 0, the group is field 2 and the user and system times are fields 11
  // and 12. A field that does not parse leaves its zero.
  std::from_chars(fields[2].begin(), fields[2].end(), stat.group);
  std::from_chars(fields[11].begin(), fields[11].end(), user);
  std::from_chars(fields[12].begin(), fields[12].end(), system);
  stat.cpu_ticks = user + system;
  return stat;
}

bool works(char state) { return state == 'R' || state == 'D'; }

// Any thread of the process running or waiting on the disk.
bool any_thread_works(pid_t pid) {
  // The process's own stat shows only its main thread's state, so a busy worker behind a sleeping
  // main thread is found here.
  const Folder tasks(::opendir(proc(pid, "task").c_str()));
  if (!tasks) return false;
  while (const dirent* entry = ::readdir(tasks.get())) {
    const auto thread = process_id(entry->d_name);
    if (!thread) continue;
    const auto stat = read_stat(proc(pid, "task/" + std::to_string(*thread) + "/stat"));
    if (stat && works(stat->state)) return true;
  }
  return false;
}

// Every counter of an io file (/proc/<pid>/io) added up: it moves with each read and write.
std::uint64_t io_total(const std::string& path) {
  const auto text = small_file(path);
  std::uint64_t total = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) break;
    // Skips the counter's name, and by consuming the colon makes each round move on even when no
    // number follows. "rchar: 10" and "wchar: 5" give 15; the sum serves to be compared, not to
    // measure an amount.
    rest.remove_prefix(colon + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error == std::errc()) total += value;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  }
  return total;
}

// The system call a task is blocked in and its arguments, from its
// syscall file; none while it runs or when it cannot be read.
struct BlockedCall {
  long number = -1;
  std::array<std::uint64_t, 6> arguments{};
};

std::optional<BlockedCall> blocked_call(const Task& task) {
  const auto text = small_file(task.file("syscall"));
  if (text.empty() || text.starts_with("running")) return std::nullopt;
  BlockedCall call;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  const auto number = std::from_chars(at, end, call.number);
  // The kernel writes -1 for a task blocked outside a system call; such a task has no arguments to
  // read.
  if (number.ec != std::errc() || call.number < 0) return std::nullopt;
  at = number.ptr;
  for (auto& argument : call.arguments) {
    while (at < end && (*at == ' ' || *at == '\n')) ++at;
    // from_chars in base 16 does not accept a 0x prefix, so it is skipped first.
    if (end - at > 2 && at[0] == '0' && at[1] == 'x') at += 2;
    const auto parsed = std::from_chars(at, end, argument, 16);
    if (parsed.ec != std::errc()) return std::nullopt;
    at = parsed.ptr;
  }
  return call;
}

// The kernel reports whole registers, but a descriptor is an int: only the low 32 bits count, so
// 0xffffff9c becomes -100, which is AT_FDCWD.
int descriptor(std::uint64_t argument) { return static_cast<int>(static_cast<std::uint32_t>(argument)); }

bool opens_file(long number) {
#ifdef SYS_open
  if (number == SYS_open) return true;
#endif
  return number == SYS_openat;
}

bool reads_descriptor(long number) {
  return number == SYS_read || number == SYS_readv || number == SYS_pread64;
}

bool writes_descriptor(long number) { return number == SYS_write || number == SYS_writev; }

// The text at `address` in the process's memory, up to its NUL.
std::optional<std::string> remote_text(pid_t pid, std::uint64_t address) {
  std::array<char, PATH_MAX> buffer{};
  iovec local{buffer.data(), buffer.size()};
  iovec remote{reinterpret_cast<void*>(address), buffer.size()};
  // A page boundary may end the readable part early; what was read counts.
  const auto count = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  if (count <= 0) return std::nullopt;
  const std::string_view read(buffer.data(), static_cast<std::size_t>(count));
  const auto end = read.find('\0');
  // Without a NUL in what was read the path may be cut short, so it is refused rather than
  // returned in part.
  if (end == std::string_view::npos || end == 0) return std::nullopt;
  return std::string(read.substr(0, end));
}

// The path a blocked open names, made absolute against the folder it is
// opened in.
std::optional<std::string> opened_path(const Task& task, const BlockedCall& call) {
  // openat takes the folder's descriptor first and the path second; open takes the path first and
  // is relative to the working folder.
  const bool at = call.number == SYS_openat;
  auto path = remote_text(task.process, at ? call.arguments[1] : call.arguments[0]);
  if (!path || path->starts_with('/')) return path;
  const int folder = at ? descriptor(call.arguments[0]) : AT_FDCWD;
  // Both cases are links in the task's /proc folder: a working folder of /srv/a and the path b/c
  // give /srv/a/b/c.
  const auto base = link_target(folder == AT_FDCWD ? task.file("cwd") : task.file("fd/" + std::to_string(folder)));
  if (!base) return path;
  return *base + "/" + *path;
}

std::optional<std::string> descriptor_target(const Task& task, std::uint64_t argument) {
  return link_target(task.file("fd/" + std::to_string(descriptor(argument))));
}

// The file the task is blocked opening or reading, as a path.
std::optional<std::string> task_waited_on_file(const Task& task) {
  const auto call = blocked_call(task);
  if (!call) return std::nullopt;
  if (opens_file(call->number)) return opened_path(task, *call);
  if (reads_descriptor(call->number)) {
    auto target = descriptor_target(task, call->arguments[0]);
    // Pipes and sockets link to names such as pipe:[81], with no leading slash, so a wait on one
    // is not reported as a file.
    if (target && target->starts_with('/')) return target;
  }
  return std::nullopt;
}

bool holds_socket(pid_t pid) {
  const Folder descriptors(::opendir(proc(pid, "fd").c_str()));
  if (!descriptors) return false;
  while (const dirent* entry = ::readdir(descriptors.get())) {
    if (entry->d_name[0] == '.') continue;
    const auto target = link_target(proc(pid, "fd/" + std::string(entry->d_name)));
    if (target && target->starts_with("socket:")) return true;
  }
  return false;
}

}  // namespace

std::unordered_map<pid_t, GroupReading> read_groups(const std::unordered_set<pid_t>& groups) {
  std::unordered_map<pid_t, GroupReading> readings;
  // Gives each asked group an entry up front, so one with no live process is still found in the
  // result, with an empty list.
  for (const pid_t group : groups) readings[group];
  const Folder processes(::opendir("/proc"));
  if (!processes) return readings;
  while (const dirent* entry = ::readdir(processes.get())) {
    const auto pid = process_id(entry->d_name);
    if (!pid) continue;
    const auto stat = read_stat(proc(*pid, "stat"));
    // Zombies and dead processes can still be listed in /proc but make no progress, so a group of
    // nothing else reads as empty.
    if (!stat || !groups.contains(stat->group) || stat->state == 'Z' || stat->state == 'X') continue;
    auto& reading = readings[stat->group];
    reading.processes.push_back({*pid, stat->cpu_ticks, io_total(proc(*pid, "io"))});
    if (!reading.working) reading.working = works(stat->state) || any_thread_works(*pid);
  }
  for (auto& [group, reading] : readings) {
    // Readings are compared element by element, and the order of /proc's entries is not promised;
    // without the sort, two idle looks could differ.
    std::ranges::sort(reading.processes, {}, &ProcessReading::pid);
  }
  return readings;
}

std::optional<std::string> waited_on_file(const GroupReading& reading) {
  for (const auto& process : reading.processes) {
    if (auto path = task_waited_on_file(Task::of_process(process.pid))) return path;
  }
  return std::nullopt;
}

std::optional<ThreadReading> read_own_thread(pid_t thread) {
  const auto task = Task::own_thread(thread);
  const auto stat = read_stat(task.file("stat"));
  if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  // Both counters come from the thread's own files, so work in other threads of this process does
  // not show as its progress.
  return ThreadReading{stat->cpu_ticks, io_total(task.file("io")), works(stat->state)};
}

std::optional<std::string> own_thread_waited_on_file(pid_t thread) {
  return task_waited_on_file(Task::own_thread(thread));
}

bool waits_on_network(const GroupReading& reading) {
  // A file wait anywhere in the group wins: a process blocked opening a FIFO makes the answer
  // false even when it or another process holds a socket.
  if (waited_on_file(reading)) return false;
  return std::ranges::any_of(reading.processes,
                             [](const ProcessReading& process) { return holds_socket(process.pid); });
}

bool waits_on_reader(const GroupReading& reading, const std::vector<ino_t>& pipes) {
  for (const auto& process : reading.processes) {
    const auto task = Task::of_process(process.pid);
    const auto call = blocked_call(task);
    if (!call || !writes_descriptor(call->number)) continue;
    const auto target = descriptor_target(task, call->arguments[0]);
    if (!target || !target->starts_with("pipe:[")) continue;
    // The six skipped characters are "pipe:[", and the number ends at the bracket: pipe:[4026]
    // gives 4026.
    const auto inode = std::strtoull(target->c_str() + 6, nullptr, 10);
    if (std::ranges::find(pipes, static_cast<ino_t>(inode)) != pipes.end()) return true;
  }
  return false;
}

}  // namespace quorvanta::support::progress
