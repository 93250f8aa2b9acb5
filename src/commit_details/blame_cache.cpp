#include "commit_details/blame_cache.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <thread>
#include <unordered_map>
#include <utility>

#include "commit_details/git.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/output_format.hpp"
#include "git_command/git_command.hpp"
#include "support/poisonable_mutex.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::patch {
namespace {

using LineSet = std::unordered_set<std::uint64_t>;

std::string cache_key(const std::filesystem::path& repository, std::string_view revision,
                      std::string_view path) {
  std::string key = repository.native();
  key += '\0';
  key += revision;
  key += '\0';
  key += path;
  return key;
}

LineSet removed_lines(const std::vector<PatchLine>& lines) {
  LineSet wanted;
  for (const auto& line : lines) {
    if (line.kind == PatchLineKind::Deletion && line.old_line) wanted.insert(*line.old_line);
  }
  return wanted;
}

bool is_full_id(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// One blame running in the background, for some lines of one file.
struct BlameJob {
  LineSet lines;
  std::shared_future<void> done;
  bool waited_out = false;  // a caller stopped waiting: tell the listener at the end
};

struct FileBlame {
  // Every line asked for so far; none where Git has no record of the line.
  std::unordered_map<std::uint64_t, std::optional<LineBlame>> known;
  std::vector<std::shared_ptr<BlameJob>> running;
  std::uint64_t used = 0;
};

struct CacheData {
  std::unordered_map<std::string, FileBlame> files;
  std::uint64_t clock = 0;
  BlameReadyListener listener;
  std::chrono::milliseconds wait = kBlameWait;
};

struct RemovedLineBlameCache::State {
  support::PoisonableMutex<CacheData> data;
  BlameRunner runner;
  std::size_t capacity = kDefaultCapacity;

  // Drops the files used longest ago that have no blame running.
  void evict(CacheData& cache) const {
    while (cache.files.size() > capacity) {
      auto oldest = cache.files.end();
      for (auto it = cache.files.begin(); it != cache.files.end(); ++it) {
        if (!it->second.running.empty()) continue;
        if (oldest == cache.files.end() || it->second.used < oldest->second.used) oldest = it;
      }
      if (oldest == cache.files.end()) return;
      cache.files.erase(oldest);
    }
  }

  // Runs the job's blame and stores what it found; then tells the listener if
  // a caller stopped waiting for it.
  static void run(const std::shared_ptr<State>& state, const std::shared_ptr<BlameJob>& job,
                  std::promise<void> finished, BlameReady ready) {
    std::optional<std::vector<LineBlame>> found;
    try {
      const auto [first, last] = std::ranges::minmax(job->lines);
      found = state->runner(ready.repository, ready.revision, ready.path, first, last, job->lines);
    } catch (...) {
      found.reset();  // nothing remembered: the next request tries again
    }
    BlameReadyListener listener;
    {
      auto cache = state->data.lock();
      auto& file = cache->files[cache_key(ready.repository, ready.revision, ready.path)];
      if (found) {
        for (const auto line : job->lines) file.known.emplace(line, std::nullopt);
        for (auto& record : *found) {
          const auto line = record.line;
          file.known[line] = std::move(record);
        }
      }
      std::erase(file.running, job);
      if (job->waited_out) listener = cache->listener;
      state->evict(*cache);
    }
    finished.set_value();
    if (listener) {
      try {
        listener(ready);
      } catch (...) {
        // The interface may be gone; the next request answers from the cache.
      }
    }
  }
};

RemovedLineBlameCache::RemovedLineBlameCache(BlameRunner runner, std::size_t capacity)
    : state_(std::make_shared<State>()) {
  state_->runner = std::move(runner);
  state_->capacity = std::max<std::size_t>(capacity, 1);
}

void RemovedLineBlameCache::set_ready_listener(BlameReadyListener listener) {
  state_->data.lock()->listener = std::move(listener);
}

void RemovedLineBlameCache::set_wait(std::chrono::milliseconds wait) {
  state_->data.lock()->wait = wait;
}

std::chrono::milliseconds RemovedLineBlameCache::wait() const { return state_->data.lock()->wait; }

std::vector<LineBlame> RemovedLineBlameCache::blame(const std::filesystem::path& repository,
                                                    const std::string& revision,
                                                    std::string_view path,
                                                    const std::vector<PatchLine>& lines,
                                                    std::chrono::milliseconds wait) {
  const LineSet wanted = removed_lines(lines);
  if (wanted.empty()) return {};
  const auto key = cache_key(repository, revision, path);

  // The blames to wait for: those already running for wanted lines, and one
  // new blame for the wanted lines nobody is blaming yet.
  std::vector<std::shared_ptr<BlameJob>> awaited;
  std::shared_ptr<BlameJob> started;
  std::promise<void> finished;
  {
    auto cache = state_->data.lock();
    auto& file = cache->files[key];
    file.used = ++cache->clock;
    LineSet missing;
    for (const auto line : wanted) {
      if (!file.known.contains(line)) missing.insert(line);
    }
    // A blame that an earlier caller already waited out is not waited for
    // again: its ready listener brings its lines once it ends, and every
    // refresh meanwhile answers at once.
    for (const auto& job : file.running) {
      if (std::ranges::any_of(missing, [&](auto line) { return job->lines.contains(line); })) {
        if (!job->waited_out) awaited.push_back(job);
        for (const auto line : job->lines) missing.erase(line);
      }
    }
    if (!missing.empty()) {
      started = std::make_shared<BlameJob>();
      started->lines = std::move(missing);
      started->done = finished.get_future().share();
      file.running.push_back(started);
      awaited.push_back(started);
    }
    state_->evict(*cache);
  }

  if (started) {
    BlameReady ready{repository, revision, std::string(path)};
    try {
      std::thread(State::run, state_, started, std::move(finished), ready).detach();
    } catch (const std::exception&) {
      // Without a thread the blame runs here, however long it takes.
      State::run(state_, started, std::move(finished), std::move(ready));
    }
  }

  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (const auto& job : awaited) job->done.wait_until(deadline);

  auto cache = state_->data.lock();
  auto& file = cache->files[key];
  for (const auto& job : awaited) {
    if (std::ranges::find(file.running, job) != file.running.end()) job->waited_out = true;
  }
  std::vector<LineBlame> result;
  for (const auto line : wanted) {
    const auto found = file.known.find(line);
    if (found != file.known.end() && found->second) result.push_back(*found->second);
  }
  std::ranges::sort(result, {}, &LineBlame::line);
  return result;
}

std::optional<std::vector<LineBlame>> run_removed_line_blame(
    const std::filesystem::path& repository, std::string_view revision, std::string_view path,
    std::uint64_t first, std::uint64_t last, const LineSet& wanted) {
  auto spec = git_command::command();
  if (!spec) return std::nullopt;
  spec->working_directory = repository;
  spec->own_process_group = true;
  if (!git_command::settings_for_origin(*spec, repository, "blame")) return std::nullopt;
  // As in blame.cpp: the content as it is, without a textconv program.
  git_command::apply_output_format(*spec, std::vector<std::string>{"blame"});
  spec->arguments.insert(spec->arguments.end(), {"blame",
                     "--no-textconv",
                     "--follow",
                     "--line-porcelain",
                     "-L",
                     std::to_string(first) + "," + std::to_string(last),
                     std::string(revision),
                     "--",
                     std::string(path)});
  // A blame of a long history may take long; it goes on for as long as it
  // makes progress. One stopped for making none, or ended by a signal, has
  // no answer to remember: the next request tries again.
  auto output = support::run_process(*spec);
  if (!output || output->stuck || output->status.signal) return std::nullopt;
  if (!output->status.success()) return std::vector<LineBlame>{};
  return parse_line_blame(support::utf8::decode_lossy(output->stdout_bytes), wanted);
}

RemovedLineBlameCache& removed_line_blame_cache() {
  static RemovedLineBlameCache cache(run_removed_line_blame);
  return cache;
}

std::vector<LineBlame> load_line_blame(const std::filesystem::path& repository,
                                       const std::optional<std::string>& revision,
                                       std::string_view path, const std::vector<PatchLine>& lines) {
  if (!revision || removed_lines(lines).empty()) return {};
  std::string id = *revision;
  if (!is_full_id(id)) {
    if (!git::check_revision_name(id)) return {};
    auto resolved =
        git::optional_git_output(repository, {"rev-parse", "--verify", "--quiet", id + "^{commit}"});
    if (!resolved || !*resolved) return {};
    id = std::move(**resolved);
  }
  auto& cache = removed_line_blame_cache();
  return cache.blame(repository, id, path, lines, cache.wait());
}

}  // namespace quorvanta::commit_details::patch
