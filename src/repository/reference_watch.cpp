#include "repository/reference_watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <expected>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/bounded_memo.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kShownNamespaces = {"heads", "remotes", "tags"};

// What a change of a reference or of a folder shows as. Reads (opens,
// accesses, closes without writing) are not among them.
constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                   IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The repositories a session has open; each watch is one of the kernel's
// inotify instances (128 for a user by default, shared with every program).
constexpr std::size_t kWatches = 8;
// The folder paths one watch keeps (to watch folders created below them):
// some 40,000 folders, what 20,000 pull requests fetched as
// refs/remotes/<remote>/pr/<n>/head leave.
constexpr std::size_t kFolderPathBytes = 4U << 20U;

// File systems whose content can change on another machine, which this
// machine's kernel does not report (statfs(2) magic numbers).
constexpr std::array<unsigned long, 8> kSharedFileSystems = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
};

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string system_text(int error) { return std::strerror(error); }

std::int64_t modified_ns(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// A different first watch number in every process: a state one process
// reported never matches one of another.
std::uint64_t next_watch_number() {
  static std::atomic<std::uint64_t> next{std::random_device{}() * 0x1'0000'0000ULL};
  return ++next;
}

class ReferenceWatch {
 public:
  explicit ReferenceWatch(fs::path refs) : refs_(std::move(refs)) {}

  // Watches the shown folders afresh; any state reported before is over.
  std::expected<WatchedReferences, std::string> start() {
    std::scoped_lock lock(mutex_);
    if (auto armed = arm_all(); !armed) return std::unexpected(armed.error());
    return state_;
  }

  // Takes the events the kernel holds; the state after them.
  std::expected<WatchedReferences, std::string> observe() {
    std::scoped_lock lock(mutex_);
    auto drained = drain();
    if (!drained) return std::unexpected(drained.error());
    bool rearm = drained->overflowed || !folders_.contains(root_);
    struct stat info {};
    if (::lstat(refs_.c_str(), &info) != 0 || info.st_dev != device_ || info.st_ino != inode_) rearm = true;
    if (rearm) {
      if (auto armed = arm_all(); !armed) return std::unexpected(armed.error());
      // Events the kernel dropped named changes of unknown times.
      if (drained->overflowed) state_.changed_ns = now_ns();
    } else if (drained->changed) {
      ++state_.generation;
      state_.changed_ns = drained->newest_ns;
    }
    return state_;
  }

 private:
  struct Folder {
    fs::path path;
    bool root = false;  // refs/ itself: only the shown names below it are followed
  };
  struct Drained {
    bool changed = false;
    bool overflowed = false;
    // The newest modification time of what the events name: as with a stamp
    // of each file, a change counts from its own time, which a read that
    // began before it may have missed.
    std::int64_t newest_ns = 0;
  };

  std::expected<void, std::string> arm_all() {
    fd_ = support::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) return std::unexpected("no inotify instance: " + system_text(errno));
    folders_.clear();
    path_bytes_ = 0;
    struct stat info {};
    if (::lstat(refs_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return std::unexpected(std::string("refs/ is not a folder"));
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    newest_ns_ = modified_ns(info);
    auto root = add_folder(refs_, true);
    if (!root) return std::unexpected(root.error());
    if (!*root) return std::unexpected(std::string("refs/ went away while it was watched"));
    root_ = **root;
    for (const auto name : kShownNamespaces) {
      if (auto below = watch_tree(refs_ / name); !below) return below;
    }
    state_.watch = next_watch_number();
    state_.generation = 0;
    // Each folder's own time moves with every reference Git writes, renames
    // or removes in it, the ones written while the folders were being watched
    // included.
    state_.changed_ns = newest_ns_;
    return {};
  }

  // The watch's descriptor, or nothing for a path that is no folder (any
  // more): its own changes show in its parent's events.
  std::expected<std::optional<int>, std::string> add_folder(const fs::path& folder, bool root) {
    const int descriptor = ::inotify_add_watch(fd_.get(), folder.c_str(), kChanges | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (descriptor < 0) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::optional<int>{};
      if (errno == ENOSPC) return std::unexpected(std::string("the kernel's limit of inotify watches is reached"));
      return std::unexpected(fmt::format("{} cannot be watched: {}", support::utf8::path_text(folder), system_text(errno)));
    }
    path_bytes_ += folder.native().size();
    if (path_bytes_ > kFolderPathBytes) {
      return std::unexpected(std::string("the shown references have more folders than a watch keeps"));
    }
    folders_.insert_or_assign(descriptor, Folder{folder, root});
    return descriptor;
  }

  // Watches a folder and every folder below it. Each is watched before it is
  // listed, so a folder created meanwhile is either listed or reported.
  std::expected<void, std::string> watch_tree(const fs::path& top) {
    std::vector<fs::path> pending = {top};
    while (!pending.empty()) {
      const fs::path folder = std::move(pending.back());
      pending.pop_back();
      auto added = add_folder(folder, false);
      if (!added) return std::unexpected(added.error());
      if (!*added) continue;
      const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (opened < 0) continue;  // gone since: its parent reported it
      if (struct stat info {}; ::fstat(opened, &info) == 0) newest_ns_ = std::max(newest_ns_, modified_ns(info));
      const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(opened), ::closedir);
      if (!listing) {
        ::close(opened);
        return std::unexpected(fmt::format("{} cannot be listed", support::utf8::path_text(folder)));
      }
      while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // A folder of unknown type is tried as one; a file is refused by the kernel.
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) pending.push_back(folder / name);
      }
    }
    return {};
  }

  // The modification time of the entry an event names, or of its folder
  // when the entry is gone (its removal moved the folder's time).
  static std::int64_t change_time(const fs::path& folder, const inotify_event& event) {
    struct stat info {};
    if (event.len > 0 && ::lstat((folder / event.name).c_str(), &info) == 0) return modified_ns(info);
    if (::lstat(folder.c_str(), &info) == 0) return modified_ns(info);
    return now_ns();
  }

  std::expected<Drained, std::string> drain() {
    Drained drained;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
      const ssize_t length = ::read(fd_.get(), buffer.data(), buffer.size());
      if (length < 0 && errno == EINTR) continue;
      if (length < 0 && errno == EAGAIN) return drained;
      if (length <= 0) return std::unexpected("the watch's events cannot be read: " + system_text(errno));
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        drained.changed = true;
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          drained.overflowed = true;
          continue;
        }
        const auto folder = folders_.find(event->wd);
        if (folder == folders_.end()) {
          drained.newest_ns = std::max(drained.newest_ns, now_ns());
          continue;
        }
        drained.newest_ns = std::max(drained.newest_ns, change_time(folder->second.path, *event));
        if ((event->mask & IN_IGNORED) != 0) {
          path_bytes_ -= std::min(path_bytes_, folder->second.path.native().size());
          folders_.erase(folder);
          continue;
        }
        const bool new_folder = (event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        if (!new_folder || event->len == 0) continue;
        const std::string_view name = event->name;
        if (folder->second.root && std::ranges::find(kShownNamespaces, name) == kShownNamespaces.end()) continue;
        if (auto below = watch_tree(folder->second.path / name); !below) return std::unexpected(below.error());
      }
    }
  }

  std::mutex mutex_;
  fs::path refs_;
  support::UniqueFd fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int root_ = -1;
  std::unordered_map<int, Folder> folders_;
  std::size_t path_bytes_ = 0;
  std::int64_t newest_ns_ = 0;  // the newest folder time seen while arming
  WatchedReferences state_;
};

// A repository's watch, or why it has none. A refusal holds until refs/ is
// another folder: trying again would walk every folder on every read.
struct Entry {
  std::shared_ptr<ReferenceWatch> watch;
  std::string declined;
  dev_t device = 0;
  ino_t inode = 0;
};

// Counted against the registry's byte budget (found by argument lookup):
// the most a watch may keep.
std::size_t memo_value_bytes(const Entry& entry) {
  return sizeof(entry) + sizeof(ReferenceWatch) + entry.declined.size() + kFolderPathBytes;
}

support::BoundedMemo<Entry>& watches() {
  static support::BoundedMemo<Entry> kept(kWatches, kWatches * (kFolderPathBytes + 64U * 1024U));
  return kept;
}

// Serialises starts, so that two first reads of one repository start one watch.
std::mutex& start_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string> unwatchable_file_system(const fs::path& refs) {
  struct statfs info {};
  if (::statfs(refs.c_str(), &info) != 0) return "its file system cannot be examined: " + system_text(errno);
  const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
  if (std::ranges::find(kSharedFileSystems, type) != kSharedFileSystems.end()) {
    return fmt::format("its file system (0x{:x}) can change on another machine, unseen here", type);
  }
  return std::nullopt;
}

void log_without_watch(const fs::path& common_directory, std::string_view reason) {
  app_diagnostics::log("reference_watch_declined",
                       fmt::format("repo={} reason={}", support::utf8::path_text(common_directory), reason));
}

// Starts a watch unless another read started one meanwhile; `failed` is a
// watch that could not follow a change, never asked again.
std::optional<WatchedReferences> start_watch(const std::string& key, const fs::path& common_directory,
                                             const fs::path& refs, const struct stat& identity,
                                             const ReferenceWatch* failed) {
  std::scoped_lock lock(start_mutex());
  if (auto kept = watches().find(key);
      kept && kept->device == identity.st_dev && kept->inode == identity.st_ino &&
      (failed == nullptr || kept->watch.get() != failed)) {
    if (!kept->watch) return std::nullopt;
    if (auto state = kept->watch->observe()) return *state;
  }
  Entry entry{.device = identity.st_dev, .inode = identity.st_ino};
  std::expected<WatchedReferences, std::string> started = std::unexpected(std::string());
  if (auto shared = unwatchable_file_system(refs)) {
    started = std::unexpected(std::move(*shared));
  } else {
    entry.watch = std::make_shared<ReferenceWatch>(refs);
    started = entry.watch->start();
  }
  if (!started) {
    log_without_watch(common_directory, started.error());
    entry.watch.reset();
    entry.declined = std::move(started.error());
    watches().keep(key, std::move(entry));
    return std::nullopt;
  }
  watches().keep(key, std::move(entry));
  return *started;
}

}  // namespace

std::optional<WatchedReferences> watched_references(const fs::path& common_directory) {
  const fs::path refs = common_directory / "refs";
  struct stat identity {};
  if (::lstat(refs.c_str(), &identity) != 0 || !S_ISDIR(identity.st_mode)) return std::nullopt;
  const std::string key = refs.native();
  const ReferenceWatch* failed = nullptr;
  if (auto kept = watches().find(key); kept && kept->device == identity.st_dev && kept->inode == identity.st_ino) {
    if (!kept->watch) return std::nullopt;
    auto state = kept->watch->observe();
    if (state) return *state;
    log_without_watch(common_directory, state.error());
    failed = kept->watch.get();
  }
  return start_watch(key, common_directory, refs, identity, failed);
}

}  // namespace quorvanta::repository
