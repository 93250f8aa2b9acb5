/*
 * Totals the added and deleted lines of a batch of commits through libgit2, with the calling
 * thread and its helpers drawing on one shared list. count_lines sets up a CountingWork, and its
 * workers claim commits from an atomic index, each using a Counter on its own repository handle.
 * For each commit the Counter diffs against the first parent, has check_paths refuse what must go
 * to Git, and only then counts. The first failure sets a shared stop flag. The answer is read
 * after the helpers have joined, because only the join makes their slots ready to read.
 */
#include "history/library_line_counts.hpp"

#include <git2/sys/repository.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace quorvanta::history::library {
namespace {

namespace gl = git_library;
using repository::RepositoryError;
using Refusal = std::unexpected<RepositoryError>;
template <typename T>
using Result = std::expected<T, RepositoryError>;

RepositoryError error(std::string reason) { return gl::refusal(std::move(reason)); }
RepositoryError error(int library_code) { return gl::library_failure(library_code); }

// Workers take this many neighbouring commits at a time, so a commit's
// parent tree is often the next commit's own tree.
constexpr std::size_t kCommitsPerTake = 4;

// A null tree holds nothing. That case is real: a root commit has no parent tree to look in.
bool tree_has(git_tree* tree, const std::string& path) {
  if (tree == nullptr) return false;
  git_tree_entry* entry = nullptr;
  if (git_tree_entry_bypath(&entry, tree, path.c_str()) != 0) return false;
  git_tree_entry_free(entry);
  return true;
}

// Git calls content binary when its first 8,000 bytes hold a NUL; libgit2's
// own blob test also weighs other control characters, so it is not used.
std::uint64_t lines_of(const git_blob* blob) {
  const auto size = static_cast<std::size_t>(git_blob_rawsize(blob));
  const std::string_view content(static_cast<const char*>(git_blob_rawcontent(blob)), size);
  // The size test must come first, since content.back() needs at least one byte. Binary content
  // counts as zero lines. Otherwise a last line without a newline still counts: "a\nb" has one
  // newline and gives 2.
  if (size == 0 || content.substr(0, 8000).find('\0') != std::string_view::npos) return 0;
  return static_cast<std::uint64_t>(std::ranges::count(content, '\n')) + (content.back() != '\n' ? 1 : 0);
}

// Whole added or deleted files of up to 64 KiB are counted directly.
Result<std::optional<std::uint64_t>> whole_file_lines(git_repository* repository, const git_diff_file& file) {
  // No value means "not counted here" and sends count_diff on to the patch, while a value of 0 is
  // a final answer for an empty or binary file. Symbolic links take the patch route, as do blobs
  // over the size bound below.
  if (file.mode != GIT_FILEMODE_BLOB && file.mode != GIT_FILEMODE_BLOB_EXECUTABLE) return std::nullopt;
  git_blob* raw = nullptr;
  if (const int code = git_blob_lookup(&raw, repository, &file.id); code < 0) return Refusal(error(code));
  const gl::Blob blob(raw);
  if (git_blob_rawsize(blob.get()) > 65536) return std::nullopt;
  return lines_of(blob.get());
}

// The diffs look up attributes in the index too; where it holds no
// `.gitattributes` an empty index answers the same, so no worker reads a
// large index for nothing. The repository reads its own index again after.
class EmptyIndex {
 public:
  // If no empty index can be made or set, set_ stays false and counting goes on with the
  // repository's own index. The local handle may be released at the end, because the repository
  // holds its own reference to an index it was given.
  explicit EmptyIndex(git_repository* repository) : repository_(repository) {
    git_index* raw = nullptr;
    if (git_index_new(&raw) < 0) return;
    const gl::Index index(raw);
    set_ = git_repository_set_index(repository_, index.get()) == 0;
  }
  ~EmptyIndex() {
    if (set_) git_repository_set_index(repository_, nullptr);
  }
  // A copy would put the repository's own index back while the first object still relies on the
  // empty one.
  EmptyIndex(const EmptyIndex&) = delete;
  EmptyIndex& operator=(const EmptyIndex&) = delete;

 private:
  git_repository* repository_;
  bool set_ = false;
};

// What one worker keeps from commit to commit: the attribute files already
// looked for in the working tree, and the last commit's parent tree.
class Counter {
 public:
  // The callback is kept by reference, so it must outlive the counter.
  Counter(git_repository* repository, const CountedPath& counted_path)
      : repository_(repository),
        worktree_(gl::worktree_directory(repository)),
        counted_path_(counted_path) {}

  // The order matters: commit_tree first takes or clears the saved parent tree, then this commit's
  // parent tree is stored in its place. A root commit stores none, so it is compared with a null
  // tree and all its files count as added.
  Result<LineCounts> count(const CommitSummary& summary) {
    git_oid id;
    if (const int code = git_oid_fromstrn(&id, summary.id.data(), summary.id.size()); code < 0) {
      return Refusal(error(code));
    }
    git_commit* commit_raw = nullptr;
    if (const int code = git_commit_lookup(&commit_raw, repository_, &id); code < 0) return Refusal(error(code));
    const gl::Commit commit(commit_raw);
    auto tree = commit_tree(commit.get());
    if (!tree) return Refusal(std::move(tree.error()));
    // A merge is counted against its first parent, as `show --first-parent` does.
    if (git_commit_parentcount(commit.get()) >= 1) {
      git_commit* parent_raw = nullptr;
      if (const int code = git_commit_parent(&parent_raw, commit.get(), 0); code < 0) {
        return Refusal(error(code));
      }
      const gl::Commit parent(parent_raw);
      git_tree* raw = nullptr;
      if (const int code = git_commit_tree(&raw, parent.get()); code < 0) return Refusal(error(code));
      saved_parent_tree_.reset(raw);
    }
    return count_diff(summary.id, tree->get(), saved_parent_tree_.get());
  }

 private:
  // In a first-parent run the next commit is usually the parent just used, so its tree is already
  // loaded and is moved out instead of looked up again. On any mismatch the saved tree is dropped,
  // so a tree from an unrelated commit can't be taken for this one's parent.
  Result<gl::Tree> commit_tree(git_commit* commit) {
    if (saved_parent_tree_ &&
        git_oid_equal(git_tree_id(saved_parent_tree_.get()), git_commit_tree_id(commit))) {
      return std::move(saved_parent_tree_);
    }
    saved_parent_tree_.reset();
    git_tree* raw = nullptr;
    if (const int code = git_commit_tree(&raw, commit); code < 0) return Refusal(error(code));
    return gl::Tree(raw);
  }

  Result<LineCounts> count_diff(std::string_view id, git_tree* tree, git_tree* parent_tree) {
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    // Without the typechange flag libgit2 reports a file that became a link as a deletion plus an
    // addition, and check_paths would have no type change to refuse.
    options.flags |= GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INDENT_HEURISTIC;
    git_diff* diff_raw = nullptr;
    if (const int code = git_diff_tree_to_tree(&diff_raw, repository_, parent_tree, tree, &options); code < 0) {
      return Refusal(error(code));
    }
    const gl::Diff diff(diff_raw);
    const std::size_t delta_count = git_diff_num_deltas(diff.get());
    // This runs before any path is reported or line counted, so a commit refused here leaves no
    // paths with the callback. It also rules out null paths, which the comparison below depends
    // on.
    if (auto checked = check_paths(diff.get(), delta_count, tree, parent_tree); !checked) {
      return Refusal(checked.error());
    }
    // The callback runs on the worker's thread, so with several workers its calls can overlap. A
    // path that is the same on both sides is reported once.
    if (counted_path_) {
      for (std::size_t position = 0; position < delta_count; ++position) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), position);
        counted_path_(id, delta->old_file.path);
        if (std::string_view(delta->new_file.path) != delta->old_file.path) {
          counted_path_(id, delta->new_file.path);
        }
      }
    }
    LineCounts counts;
    for (std::size_t position = 0; position < delta_count; ++position) {
      const git_diff_delta* delta = git_diff_get_delta(diff.get(), position);
      // An added or deleted file needs no line matching: its whole length is the count, taken from
      // the side that exists. Every other change, and a whole file that was not counted directly,
      // goes through a patch.
      if (delta->status == GIT_DELTA_ADDED || delta->status == GIT_DELTA_DELETED) {
        const bool added = delta->status == GIT_DELTA_ADDED;
        auto lines = whole_file_lines(repository_, added ? delta->new_file : delta->old_file);
        if (!lines) return Refusal(std::move(lines.error()));
        if (*lines) {
          (added ? counts.added : counts.deleted) += **lines;
          continue;
        }
      }
      git_patch* patch_raw = nullptr;
      if (const int code = git_patch_from_diff(&patch_raw, diff.get(), position); code < 0) {
        return Refusal(error(code));
      }
      const gl::Patch patch(patch_raw);
      // libgit2 gives no patch for binary or unchanged content, so such a file adds nothing to the
      // totals.
      if (!patch) continue;
      std::size_t additions = 0;
      std::size_t deletions = 0;
      if (const int code = git_patch_line_stats(nullptr, &additions, &deletions, patch.get()); code < 0) {
        return Refusal(error(code));
      }
      counts.added += additions;
      counts.deleted += deletions;
    }
    return counts;
  }

  // Type changes, gitlinks and attribute files beside a changed path (in
  // either tree or the working tree) are left to Git.
  Result<void> check_paths(git_diff* diff, std::size_t delta_count, git_tree* tree, git_tree* parent_tree) {
    // This set lasts for one commit, since each commit has other trees to search. worktree_seen_
    // lasts as long as the Counter, because the working tree is the same for all commits, and
    // saves repeated file system lookups.
    std::unordered_set<std::string> commit_seen;
    for (std::size_t position = 0; position < delta_count; ++position) {
      const git_diff_delta* delta = git_diff_get_delta(diff, position);
      if (delta->status == GIT_DELTA_TYPECHANGE || delta->old_file.mode == GIT_FILEMODE_COMMIT ||
          delta->new_file.mode == GIT_FILEMODE_COMMIT) {
        return Refusal(error("Type changes/gitlinks require CLI history totals"));
      }
      for (const char* path : {delta->old_file.path, delta->new_file.path}) {
        if (path == nullptr) return Refusal(error("Missing history diff path"));
        std::optional<RepositoryError> found;
        gl::for_each_ancestor(path, [&](std::string_view directory) {
          if (!commit_seen.emplace(directory).second) return false;
          const std::string file =
              directory.empty() ? ".gitattributes" : std::string(directory) + "/.gitattributes";
          if (tree_has(tree, file) || tree_has(parent_tree, file)) {
            found = error("Tree attributes require CLI history totals");
          } else if (worktree_seen_.emplace(directory).second && worktree_ &&
                     gl::entry_exists(*worktree_ / file)) {
            found = error("Worktree attributes require CLI history totals");
          }
          return !found;
        });
        if (found) return Refusal(std::move(*found));
      }
    }
    return {};
  }

  git_repository* repository_;
  std::optional<std::filesystem::path> worktree_;
  const CountedPath& counted_path_;
  std::unordered_set<std::string> worktree_seen_;
  gl::Tree saved_parent_tree_;
};

// The commits still to count, handed out a few neighbours at a time; every
// commit's answer lands in its own slot, written by one worker only.
class CountingWork {
 public:
  // Both result vectors get their full size here, so workers write to separate elements and
  // nothing is reallocated under them. The commits and the callback are only referred to and must
  // outlive the work.
  CountingWork(std::span<const CommitSummary> commits, const CountedPath& counted_path)
      : commits_(commits),
        counted_path_(counted_path),
        counts_(commits.size()),
        refusals_(commits.size()) {}

  void run(git_repository* repository) {
    const EmptyIndex empty_index(repository);
    Counter counter(repository, counted_path_);
    while (!stopped_.load(std::memory_order_relaxed)) {
      // The atomic add hands out each range once, so relaxed order is enough. With 10 commits the
      // takes are 0-3, 4-7 and 8-9, and the next claim gets 12 and ends the worker.
      const std::size_t first = next_.fetch_add(kCommitsPerTake, std::memory_order_relaxed);
      if (first >= commits_.size()) return;
      const std::size_t end = std::min(first + kCommitsPerTake, commits_.size());
      for (std::size_t index = first; index < end; ++index) {
        auto counted = counter.count(commits_[index]);
        if (!counted) {
          refusals_[index] = std::move(counted.error());
          // Other workers see the flag only before their next take, so they finish the commits
          // they already hold.
          stopped_.store(true, std::memory_order_relaxed);
          return;
        }
        counts_[index] = *counted;
      }
    }
  }

  // A worker that could not open its own repository leaves its share to the others.
  void run_opening(const std::filesystem::path& path) {
    auto repository = gl::open_for_reading(path);
    if (repository) run(repository->get());
  }

  // Call this once, after all workers have ended, as it moves the results out. Slots are searched
  // in commit order, so of several recorded refusals the earliest commit's is returned. Without a
  // refusal every slot holds a count.
  Result<std::vector<std::optional<LineCounts>>> answer() && {
    for (auto& refusal : refusals_) {
      if (refusal) return Refusal(std::move(*refusal));
    }
    return std::move(counts_);
  }

 private:
  std::span<const CommitSummary> commits_;
  const CountedPath& counted_path_;
  std::vector<std::optional<LineCounts>> counts_;
  std::vector<std::optional<RepositoryError>> refusals_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
};

}  // namespace

std::size_t usable_cores() {
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of one. If the
  // affinity call fails, this figure stands.
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    cores = std::min<std::size_t>(cores, std::max(1, CPU_COUNT(&allowed)));
  }
  return cores;
}

std::size_t count_workers(std::size_t commits, std::size_t cores) {
  // Rounds up: 20 commits on 16 cores give (20 + 7) / 8 = 3 workers. No commits give 0, which the
  // next line raises to 1.
  const std::size_t wanted = (commits + kCommitsPerCountWorker - 1) / kCommitsPerCountWorker;
  return std::max<std::size_t>(1, std::min({wanted, cores, kMaxCountWorkers}));
}

std::expected<std::vector<std::optional<LineCounts>>, repository::RepositoryError> count_lines(
    git_repository* repository, const std::filesystem::path& path,
    std::span<const CommitSummary> commits, std::size_t workers, const CountedPath& counted_path) {
  CountingWork work(commits, counted_path);
  {
    // The inner block makes the jthreads join before the answer is taken, and while the work and
    // path they refer to still exist. Helpers start at 1 because the calling thread is the first
    // worker, so the counting finishes even if no helper starts or opens its repository.
    std::vector<std::jthread> helpers;
    for (std::size_t helper = 1; helper < workers; ++helper) {
      try {
        helpers.emplace_back([&work, &path] { work.run_opening(path); });
      } catch (const std::system_error&) {
        break;  // the workers already started, and this thread, count the rest
      }
    }
    work.run(repository);
  }
  return std::move(work).answer();
}

}  // namespace quorvanta::history::library
