/*
 * Computes the fingerprint that lets a poll skip the status run when nothing moved. Its text is
 * two digests joined by a colon: a quick half from stat data of the repository's files, index
 * paths and folders, and a second half from the answer itself. A later poll recomputes only the
 * quick half and compares it with the one it was given. When no quick half can be used, "-" takes
 * its place and the next poll runs the full status. Both halves depend on input order, so paths
 * and folders have to be fed in a repeatable order.
 */
#include "working_tree/status_fingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "git_library/git_library.hpp"
#include "repository/state_fingerprint.hpp"
#include "support/unique_fd.hpp"
#include "working_tree/folder_stamps.hpp"
#include "working_tree/quick_check_log.hpp"

namespace quorvanta::working_tree::status {
namespace {

// FNV-1a, 64 bits: a change anywhere in the input changes the text.
class Digest {
 public:
  void add(std::string_view bytes) {
    for (const unsigned char byte : bytes) {
      value_ ^= byte;
      value_ *= 0x100000001b3ULL;
    }
    // The length keeps neighbouring fields apart: "ab" then "c" feeds different input from "a"
    // then "bc".
    add_number(bytes.size());
  }
  void add_number(std::uint64_t number) {
    // Feeds eight bytes, lowest first, so the result does not depend on the machine's byte order.
    for (int shift = 0; shift < 64; shift += 8) {
      value_ ^= (number >> shift) & 0xff;
      value_ *= 0x100000001b3ULL;
    }
  }
  // Padded to 16 hex digits, so it can hold neither the colon that separates the halves nor the
  // "-" for a missing one.
  [[nodiscard]] std::string text() const { return fmt::format("{:016x}", value_); }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

void add_stamp(Digest& digest, const repository::FileStamp& stamp) {
  digest.add(stamp.path);
  for (const std::uint64_t field :
       {std::uint64_t{stamp.present}, stamp.device, stamp.inode, std::uint64_t{stamp.mode},
        static_cast<std::uint64_t>(stamp.size), static_cast<std::uint64_t>(stamp.modified_ns),
        static_cast<std::uint64_t>(stamp.changed_ns)}) {
    digest.add_number(field);
  }
}

// A failed stat adds a single 0 and a successful one starts with 1, so a file that appears or
// vanishes changes the input. After a failure the info is not read.
void add_stat(Digest& digest, int status, const struct stat& info) {
  if (status != 0) {
    digest.add_number(0);
    return;
  }
  // The access time is left out, since merely reading a file may move it.
  for (const std::uint64_t field :
       {std::uint64_t{1}, static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_mode),
        static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_mtim.tv_sec),
        static_cast<std::uint64_t>(info.st_mtim.tv_nsec), static_cast<std::uint64_t>(info.st_ctim.tv_sec),
        static_cast<std::uint64_t>(info.st_ctim.tv_nsec)}) {
    digest.add_number(field);
  }
}

void add_path_stat(Digest& digest, const std::filesystem::path& path) {
  struct stat info {};
  add_stat(digest, ::lstat(path.c_str(), &info), info);
}

constexpr std::size_t kHelperThreads = 3;

// A path below the open working-tree directory: the kernel walks only the
// relative part, and nothing is allocated per path.
void add_relative_stat(Digest& digest, int root, const char* relative) {
  struct stat info {};
  add_stat(digest, ::fstatat(root, relative, &info, AT_SYMLINK_NOFOLLOW), info);
}

// The paths' stat data in fixed chunks, each chunk's digest in order: the
// same text however many threads share the chunks. A large index is read on
// a few threads, as Git's own status does.
std::vector<std::string> chunk_digests(int root, const std::vector<const char*>& paths) {
  constexpr std::size_t kChunk = 8192;
  // Rounds up: 20000 paths make 3 chunks, the last covering positions 16384 to 19999. No paths
  // make no chunks.
  const std::size_t chunks = (paths.size() + kChunk - 1) / kChunk;
  std::vector<std::string> digests(chunks);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The shared counter gives each chunk to one thread, and the digest goes into that chunk's own
    // slot, whichever thread finishes first.
    for (auto chunk = next++; chunk < chunks; chunk = next++) {
      Digest digest;
      const auto end = std::min(paths.size(), (chunk + 1) * kChunk);
      for (auto position = chunk * kChunk; position < end; ++position) {
        add_relative_stat(digest, root, paths[position]);
      }
      digests[chunk] = digest.text();
    }
  };
  // The calling thread works too, so one chunk needs no helper, and 3 chunks on 8 cores get 2. The
  // hardware count may be reported as 0, which would wrap around below zero without the max.
  const std::size_t helpers =
      std::min<std::size_t>({chunks > 0 ? chunks - 1 : 0, kHelperThreads,
                             std::max(1u, std::thread::hardware_concurrency()) - 1});
  std::vector<std::jthread> threads;
  try {
    for (std::size_t index = 0; index < helpers; ++index) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers, or none: the chunks left are this thread's.
  }
  work();
  return digests;
}

// More folders than this without an indexed path (but not ignored): the
// poll runs a status rather than stat them all.
constexpr std::size_t FOLDERS_WITHOUT_INDEXED_PATHS_BOUND = 4096;

// The quick part: the summary's files, then every index path and every
// directory holding one, and every folder a new file could appear in
// unseen by those (see folder_stamps.hpp), with their stat data. Why not,
// when the repository cannot be read so (the caller then runs the status).
std::expected<std::string, std::string> quick_stamp(const std::filesystem::path& opened) {
  using Reason = std::unexpected<std::string>;
  auto repository = git_library::open_for_reading(opened);
  if (!repository) return Reason("the library does not open the repository");
  const char* workdir = git_repository_workdir(repository->get());
  if (workdir == nullptr) return Reason("the repository has no working tree");
  // Filled by hand with just the locations, without the cost of a full opening.
  repository::RepositorySummary located;
  located.path = workdir;
  located.git_directory = git_library::git_directory(repository->get());
  located.git_common_directory = git_library::common_directory(repository->get());
  if (git_repository_is_worktree(repository->get()) == 1) located.worktree_path = located.path;
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repository->get()) < 0) {
    return Reason("the library does not read the index");
  }
  const git_library::Index index(raw);

  const support::UniqueFd root(::open(workdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return Reason("the working tree cannot be opened");

  std::vector<const char*> paths;
  const std::size_t count = git_index_entrycount(index.get());
  paths.reserve(count);
  std::set<std::string> directories = {"."};
  std::set<std::string> gitlinks;
  for (std::size_t position = 0; position < count; ++position) {
    const git_index_entry* entry = git_index_get_byindex(index.get(), position);
    if (entry == nullptr) return Reason("the library does not read an index entry");
    // The pointer is borrowed from the index, which must stay open until the chunks are digested.
    paths.push_back(entry->path);
    const std::string_view path = entry->path;
    if (entry->mode == GIT_FILEMODE_COMMIT) gitlinks.emplace(path);
    // Walks up the parents: "src/a/b.c" adds "src/a", then "src". A parent already in the set had
    // its own parents added with it, so the walk stops there.
    for (auto slash = path.rfind('/'); slash != std::string_view::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
      if (!directories.emplace(path.substr(0, slash)).second) break;
    }
  }

  Digest digest;
  for (const auto& stamp : repository::state_fingerprint(opened, located).stamps) add_stamp(digest, stamp);
  for (const auto& part : chunk_digests(root.get(), paths)) digest.add(part);
  // A folder's modification time moves when a name in it is added, removed or renamed, which
  // catches new files that the index does not list. The set is sorted, so the order repeats.
  for (const auto& directory : directories) {
    digest.add(directory);
    add_relative_stat(digest, root.get(), directory.c_str());
  }
  const auto every_folder = visit_folders_without_indexed_paths(
      repository->get(), located.path, directories, gitlinks, FOLDERS_WITHOUT_INDEXED_PATHS_BOUND,
      [&](const std::string& folder) {
        digest.add(folder);
        add_relative_stat(digest, root.get(), folder.c_str());
      });
  if (!every_folder) return Reason(every_folder.error());
  return digest.text();
}

}  // namespace

QuickStamp quick_stamp_now(const std::filesystem::path& opened) { return quick_stamp(opened); }

// Only the part before the colon is compared. A missing colon or a "-" there answers false at
// once, without reading the repository or logging a reason.
bool still_holds(const std::filesystem::path& opened, const std::string& known) {
  const auto colon = known.find(':');
  if (colon == std::string::npos || known.substr(0, colon) == "-") return false;
  const auto now = quick_stamp(opened);
  if (!now) {
    log_quick_check_give_up(opened, now.error());
    return false;
  }
  // A stamp could be taken, whether or not it matches, so a later give-up is worth a new line.
  forget_quick_check_give_up(opened);
  return *now == known.substr(0, colon);
}

std::string status_fingerprint(const std::filesystem::path& opened, const WorkingTreeStatusPayload& payload,
                               const QuickStamp& quick_before) {
  Digest digest;
  for (const auto& stamp : repository::state_fingerprint(opened, payload.repository).stamps) {
    add_stamp(digest, stamp);
  }
  // The generation and the old fingerprint are blanked so that the same answer gives the same
  // digest in a later poll. The unchanged flag must still be false here, or write_json would leave
  // out the entries.
  WorkingTreeStatusPayload shown = payload;
  shown.generation = 0;
  shown.fingerprint.clear();
  if (auto json = write_json(shown)) digest.add(json->dump());
  // An edit that keeps the same line counts leaves the JSON alike, but the file's stat data still
  // differs.
  for (const auto& entry : payload.entries) add_path_stat(digest, payload.repository.path / entry.path);
  const bool untracked = std::ranges::any_of(payload.entries, [](const auto& entry) { return entry.untracked; });
  // The quick stamp does not stat untracked files one by one, and editing one in place need not
  // touch its folder. Such an answer therefore gets "-" and is read in full next time.
  const QuickStamp quick =
      untracked ? QuickStamp(std::unexpected<std::string>("the answer lists untracked paths")) : quick_before;
  if (!quick) log_quick_check_give_up(opened, quick.error());
  return (quick ? *quick : std::string("-")) + ":" + digest.text();
}

}  // namespace quorvanta::working_tree::status
