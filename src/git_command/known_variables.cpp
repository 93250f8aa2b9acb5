/*
 * Asks a Git executable which configuration variables it has and tests keys against the answer.
 * known_variables goes through one process-wide ListCache, which runs `git help --config` only
 * when the program has no entry or its file stamp differs. The listing is split into lines,
 * filtered and turned into patterns, which knows() tries with matches(). A failed, late or cut-off
 * run, or a listing without a usable line, gives everything() instead; that value is returned but
 * not stored, so the next call asks Git again.
 */
#include "git_command/known_variables.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/ascii.hpp"

namespace quorvanta::git_command {
namespace {

// A listing is some 20 KiB; a few executables at most are ever used.
constexpr std::size_t kListBytes = 256 * 1024;
constexpr std::size_t kListCacheBytes = 1024 * 1024;
constexpr std::chrono::seconds kListDeadline{10};

// Filters out headings and prose: a line needs a dot, and a single space or other unlisted
// character rejects it. "branch.<name>.merge" passes.
bool listed_variable(std::string_view line) {
  if (line.find('.') == std::string_view::npos) return false;
  return std::ranges::all_of(line, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '<' || c == '>' || c == '*' || c == '-' || c == '_';
  });
}

// Replacing the executable normally changes the inode, rewriting it in place the size or time, so
// a difference in one field makes the cached list stale.
struct ProgramStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  bool operator==(const ProgramStamp&) const = default;
};

std::optional<ProgramStamp> program_stamp(const std::string& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return std::nullopt;
  return ProgramStamp{info.st_dev, info.st_ino, info.st_size,
               info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

KnownVariables read_list(const support::ProcessSpec& git) {
  auto spec = git;
  spec.arguments.clear();
  spec.arg("help").arg("--config");
  spec.stdin_mode = support::StdinMode::Null;
  spec.own_process_group = true;
  const auto output =
      support::run_process(spec, {.deadline = kListDeadline, .output_cap = kListBytes});
  // A truncated list counts as a failure: the variables cut off would otherwise look unknown to
  // Git.
  if (!output || output->timed_out || output->output_truncated || !output->status.success()) {
    app_diagnostics::log("git_variables_unread",
                         "program=" + spec.program.string() +
                             (output ? " status=failed" : " error=" + output.error()));
    return KnownVariables::everything();
  }
  auto known = KnownVariables::from_listing(output->stdout_bytes);
  if (known.patterns().empty()) return KnownVariables::everything();
  return known;
}

class ListCache {
 public:
  KnownVariables list(const support::ProcessSpec& git) {
    const std::string program = git.program.native();
    const auto stamp = program_stamp(program);
    {
      // The lock is not held while Git runs, so two threads may both read the same program's list;
      // the later one replaces the entry below.
      std::scoped_lock lock(mutex_);
      const auto found = lists_.find(program);
      if (found != lists_.end() && stamp && found->second.stamp == *stamp) return found->second.known;
    }
    auto known = read_list(git);
    if (!stamp || known.is_everything()) return known;
    std::scoped_lock lock(mutex_);
    if (auto found = lists_.find(program); found != lists_.end()) {
      // Must take off exactly what was added for this entry, and before the erase, since bytes()
      // reads it.
      bytes_ -= found->second.known.bytes() + program.size();
      lists_.erase(found);
    }
    const auto size = known.bytes() + program.size();
    if (bytes_ + size > kListCacheBytes) {
      lists_.clear();
      bytes_ = 0;
    }
    // The stamp was taken before Git ran, so a file replaced during the run no longer matches at
    // the next lookup.
    lists_.insert_or_assign(program, Entry{*stamp, known});
    bytes_ += size;
    return known;
  }

 private:
  struct Entry {
    ProgramStamp stamp;
    KnownVariables known;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> lists_;
  std::size_t bytes_ = 0;
};

}  // namespace

std::string pattern_of_listed_variable(std::string_view listed) {
  std::string pattern;
  for (std::size_t at = 0; at < listed.size(); ++at) {
    // A placeholder becomes one star: "branch.<name>.merge" gives "branch.*.merge". Without a
    // closing bracket the pattern ends before the placeholder.
    if (listed[at] == '<') {
      const auto end = listed.find('>', at);
      if (end == std::string_view::npos) break;
      pattern += '*';
      at = end;
    } else {
      pattern += support::ascii::to_lower(listed[at]);
    }
  }
  return pattern;
}

KnownVariables KnownVariables::everything() {
  KnownVariables known;
  known.everything_ = true;
  return known;
}

KnownVariables KnownVariables::from_listing(std::string_view listing) {
  KnownVariables known;
  while (!listing.empty()) {
    const auto end = listing.find('\n');
    auto line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (listed_variable(line)) known.patterns_.push_back(pattern_of_listed_variable(line));
  }
  return known;
}

bool KnownVariables::knows(const KeyParts& key) const {
  if (everything_) return true;
  return std::ranges::any_of(patterns_,
                             [&key](const std::string& pattern) { return matches(pattern, key); });
}

// Counts string lengths, not capacities, so a copy has the same size as its original and the
// cache's sum stays exact.
std::size_t KnownVariables::bytes() const {
  std::size_t total = sizeof(KnownVariables);
  for (const auto& pattern : patterns_) total += sizeof(pattern) + pattern.size();
  return total;
}

KnownVariables known_variables(const support::ProcessSpec& git) {
  static ListCache cache;
  return cache.list(git);
}

}  // namespace quorvanta::git_command
