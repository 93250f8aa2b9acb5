#pragma once
// What the processes of a group are doing, read from the processes
// themselves (/proc): the CPU time they used, the bytes and calls of their
// reads and writes (pipes, sockets and files alike), whether one runs or
// waits on the disk, and, for one that sleeps, what it waits on. The same
// for a thread of this process.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvanta::support::progress {

// One process's counters; two equal readings mean it did nothing between.
struct ProcessReading {
  pid_t pid = 0;
  std::uint64_t cpu_ticks = 0;  // user and system time
  std::uint64_t io = 0;         // bytes and calls read and written
  bool operator==(const ProcessReading&) const = default;
};

struct GroupReading {
  std::vector<ProcessReading> processes;  // by process id; exited ones left out
  // A process of the group runs, is ready to run, or waits on the disk: it
  // works, however slowly the machine lets it.
  bool working = false;
  bool operator==(const GroupReading&) const = default;
};

// Readings of every group in `groups`, from one pass over /proc. A group none
// of whose processes is alive has an empty reading.
std::unordered_map<pid_t, GroupReading> read_groups(const std::unordered_set<pid_t>& groups);

// Whether a process of the group is held by the other end of a connection: it
// holds a socket and is not opening a file. For a run that talks to a remote,
// such a wait is the remote's pace, not the repository's.
bool waits_on_network(const GroupReading& reading);

// Whether a process of the group is blocked writing into one of these pipes
// (by inode): it waits for its reader, not on anything of its own.
bool waits_on_reader(const GroupReading& reading, const std::vector<ino_t>& pipes);

// The file a process of the group is blocked opening or reading, as a path;
// none when none is (or it cannot be told).
std::optional<std::string> waited_on_file(const GroupReading& reading);

// One thread of this process: the CPU time it used, its reads and writes,
// and whether it runs or waits on the disk.
struct ThreadReading {
  std::uint64_t cpu_ticks = 0;
  std::uint64_t io = 0;
  bool working = false;
  bool operator==(const ThreadReading&) const = default;
};

// The reading of a thread of this process (by its thread id); none once it ended.
std::optional<ThreadReading> read_own_thread(pid_t thread);

// The file a thread of this process is blocked opening or reading, as a path.
std::optional<std::string> own_thread_waited_on_file(pid_t thread);

}  // namespace quorvanta::support::progress
