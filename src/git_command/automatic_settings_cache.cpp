// Reads a repository's configuration, for what the system's own runs take
// from it and for the readers that depend on it, and keeps the listing while every file it came
// from (or could come from) is unchanged. The settings also cover each
// populated submodule Git would run a child inside, read and decided the same
// way (recursively, each kept under its own path), so the reading also
// depends on the index the submodules were listed from and on each
// submodule's own files.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"

#include "git_command/automatic_settings.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "git_command/known_variables.hpp"
#include "git_command/repository_key.hpp"
#include "git_command/repository_programs.hpp"
#include "git_command/submodule_listing.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;

// A few hundred bytes per repository, a few MiB for the largest reading the
// bounds below let through; the whole cache starts over past this.
constexpr std::size_t kCacheBytes = 16u << 20;
// What is read of a configuration for the program's own runs: past these
// they are declined for the repository (and the reading, small then, is kept
// like any other, so it is not made again on every run).
constexpr std::size_t kConfigFileBytes = 1u << 20;
constexpr std::size_t kListingBytes = 2u << 20;
// Git recurses without a bound; past these the run is refused, not guessed.
constexpr std::size_t kSubmoduleDepth = 16;
constexpr std::size_t kSubmodules = 2000;

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  long long changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  return {true,
          info.st_dev,
          info.st_ino,
          info.st_size,
          info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
}

struct Reading {
  std::vector<std::pair<fs::path, FileStamp>> sources;
  std::vector<ConfigEntry> entries;
  AutomaticSettings settings;
  std::optional<RepositoryError> refused;  // Git's answer to a listing it refused
  // Declined because a listing (its own or a submodule's) made no progress
  // and was stopped: kept until the files change or the user reloads.
  bool stuck = false;
  // Kept for the next run only while `sources` is not empty.
  [[nodiscard]] bool kept() const { return !sources.empty(); }

  [[nodiscard]] bool current() const {
    return std::all_of(sources.begin(), sources.end(),
                       [](const auto& source) { return stamp_of(source.first) == source.second; });
  }
  [[nodiscard]] std::size_t bytes() const {
    std::size_t total = sizeof(Reading);
    for (const auto& [path, stamp] : sources) total += path.native().size() + sizeof(stamp);
    for (const auto& [key, value] : settings.config) total += sizeof(key) * 2 + key.size() + value.size();
    for (const auto& [key, value] : settings.environment) total += sizeof(key) * 2 + key.size() + value.size();
    for (const auto& refused_setting : settings.refused) {
      total += sizeof(refused_setting) + refused_setting.key.size() + refused_setting.origin.size() +
               refused_setting.submodule.size();
    }
    for (const auto& remote : settings.left_out_remotes) {
      total += sizeof(remote) + remote.name.size() + remote.reason.size();
    }
    for (const auto& [remote, program] : settings.upload_pack) total += 64 + remote.size() + program.size();
    for (const auto& driver : settings.replaced.textconv) total += sizeof(driver) + driver.size();
    for (const auto& driver : settings.replaced.clean) total += sizeof(driver) + driver.size();
    for (const auto& entry : entries) {
      total += sizeof(entry) + entry.scope.size() + entry.origin.size() + entry.key.size() +
               entry.value.size();
    }
    return total;
  }
};

std::optional<fs::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

// Where Git looks for the user's and the system's configuration, so that one
// that appears later is seen too.
std::vector<fs::path> outside_files() {
  std::vector<fs::path> files{"/etc/gitconfig"};
  for (const char* name : {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM"}) {
    if (auto named = environment_path(name)) files.push_back(std::move(*named));
  }
  const auto home = environment_path("HOME");
  if (home) files.push_back(*home / ".gitconfig");
  if (const auto xdg = environment_path("XDG_CONFIG_HOME")) {
    files.push_back(*xdg / "git" / "config");
  } else if (home) {
    files.push_back(*home / ".config" / "git" / "config");
  }
  return files;
}

// Every file the answer depends on: the repository's own configuration files,
// the user's and the system's, each file the listing came from, and each file
// an include names (which may appear later without the including file
// changing).
std::vector<fs::path> source_files(const fs::path& repository,
                                   const std::vector<ConfigEntry>& entries) {
  std::vector<fs::path> files{repository / ".git", repository / ".git" / "config",
                              repository / ".git" / "config.worktree"};
  // A `.git` file names the Git directory; its files count as the repository's own.
  if (const auto directory = git_directory_of(repository); directory && *directory != files.front()) {
    files.push_back(*directory / "config");
    files.push_back(*directory / "config.worktree");
  }
  for (auto& file : outside_files()) files.push_back(std::move(file));
  constexpr std::string_view kFile = "file:";
  for (const auto& entry : entries) {
    if (!entry.origin.starts_with(kFile)) continue;
    const fs::path origin = repository / entry.origin.substr(kFile.size());
    if (std::find(files.begin(), files.end(), origin) == files.end()) files.push_back(origin);
    const bool include = entry.key == "include.path" ||
                         (entry.key.starts_with("includeif.") && entry.key.ends_with(".path"));
    if (include) files.push_back(origin.parent_path() / entry.value);
    // Which file such an include reads depends on the branch checked out.
    if (entry.key.starts_with("includeif.onbranch:")) {
      if (const auto directory = git_directory_of(repository)) files.push_back(*directory / "HEAD");
    }
  }
  return files;
}

using SharedReading = std::shared_ptr<const Reading>;

// The repositories being read, outermost first (canonical paths): a
// submodule is not read inside itself.
using Ancestry = std::vector<fs::path>;

SharedReading cached_reading(const fs::path& repository, Ancestry& ancestry);

void refuse_submodules(Reading& reading, std::string what, const fs::path& repository) {
  app_diagnostics::log("automatic_submodules_refused",
                       "repo=" + support::utf8::path_text(repository) + " reason=" + what);
  reading.settings.refused.push_back({std::move(what), "file:" + repository.native(), false, {}});
}

// Adds each populated submodule's settings and the files they depend on: the
// index they were listed from (stamped before the listing, so a change during
// it makes the next call read again) and each submodule's own sources.
void add_submodules(Reading& reading, const fs::path& repository, Ancestry& ancestry) {
  // A run refused already needs no more; a repository without a working tree
  // has no submodules Git would run inside.
  if (!reading.settings.refusing(false).empty() || reading.settings.declined) return;
  const auto directory = git_directory_of(repository);
  if (!directory) return;
  const fs::path index = *directory / "index";
  std::vector<std::pair<fs::path, FileStamp>> sources{{index, stamp_of(index)}};
  bool keep = reading.kept();
  auto submodules = populated_submodules(repository);
  if (!submodules) {
    // Git's own runs fail on an index it cannot list; this answer is not kept.
    app_diagnostics::log("automatic_submodules_unlisted",
                         "repo=" + support::utf8::path_text(repository) +
                             " error=" + submodules.error().message());
    reading.sources.clear();
    return;
  }
  if (ancestry.size() >= kSubmoduleDepth || submodules->size() > kSubmodules) {
    refuse_submodules(reading, "submodules nested or numbered beyond what is read", repository);
    submodules->clear();
  }
  for (const auto& path : *submodules) {
    const fs::path submodule = repository / path;
    std::error_code ignored;
    const auto canonical = fs::weakly_canonical(submodule, ignored);
    if (std::ranges::find(ancestry, canonical) != ancestry.end()) continue;
    ancestry.push_back(canonical);
    const auto inner = cached_reading(submodule, ancestry);
    ancestry.pop_back();
    if (inner->refused) {
      reading.settings.refused.push_back(
          {"a configuration Git cannot read", "file:" + submodule.native(), false, path});
    }
    add_submodule_settings(reading.settings, inner->settings, path);
    reading.stuck = reading.stuck || inner->stuck;
    keep = keep && inner->kept();
    sources.insert(sources.end(), inner->sources.begin(), inner->sources.end());
  }
  if (keep) {
    reading.sources.insert(reading.sources.end(), sources.begin(), sources.end());
  } else {
    reading.sources.clear();
  }
}

unsigned machine_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// The repository's own configuration files, which Git reads before anything
// else; a linked worktree's are its main repository's (where `commondir`
// names it) and its own config.worktree.
std::vector<fs::path> own_configuration_files(const fs::path& repository) {
  std::vector<fs::path> files{repository / ".git" / "config", repository / ".git" / "config.worktree"};
  if (const auto directory = git_directory_of(repository); directory && *directory != repository / ".git") {
    files.push_back(*directory / "config");
    files.push_back(*directory / "config.worktree");
    if (const auto common = support::files::read_head(*directory / "commondir", 4096)) {
      const fs::path named = common->substr(0, common->find('\n'));
      if (!named.empty()) {
        const auto common_directory = named.is_absolute() ? named : *directory / named;
        files.push_back((common_directory / "config").lexically_normal());
      }
    }
  }
  return files;
}

// A reading that declines the program's own runs for the whole repository
// with `notice`, kept while the files it looked at are unchanged.
Reading declined_reading(const fs::path& repository, std::string_view event, const std::string& why,
                         const std::string& notice, std::vector<fs::path> files) {
  app_diagnostics::log(event, "repo=" + support::utf8::path_text(repository) + " reason=" + why);
  auto settings = decide_automatic_settings({}, repository, KnownVariables::everything(), 1);
  settings.declined = notice;
  Reading reading{{}, {}, std::move(settings), RepositoryError::refused(notice)};
  for (auto& file : files) {
    auto stamp = stamp_of(file);
    reading.sources.emplace_back(std::move(file), stamp);
  }
  return reading;
}

Reading oversized_reading(const fs::path& repository, const std::string& what, std::vector<fs::path> files) {
  return declined_reading(repository, "automatic_settings_oversized", what, oversized_notice(what),
                          std::move(files));
}

// The files a declined reading is kept for: the repository's own and the
// user's and the system's.
std::vector<fs::path> watched_files(const fs::path& repository) {
  auto watched = own_configuration_files(repository);
  for (auto& file : outside_files()) watched.push_back(std::move(file));
  return watched;
}

// Which of the repository's own configuration files is past the size read
// on its own, from its size alone (a file too large to read within the
// bound is not handed to Git at all).
std::optional<std::string> oversized_file(const fs::path& repository) {
  for (const auto& file : own_configuration_files(repository)) {
    std::error_code ignored;
    const auto size = fs::file_size(file, ignored);
    if (!ignored && size > kConfigFileBytes) {
      return fmt::format("{} holds {} bytes", support::utf8::path_text(file), size);
    }
  }
  return std::nullopt;
}

// The file a listing that made no progress was reading: the one it was seen
// waiting on, else the repository's own configuration.
fs::path listed_file(const fs::path& repository, const std::optional<std::string>& waited_on) {
  if (waited_on) return *waited_on;
  const auto files = own_configuration_files(repository);
  for (const auto& file : files) {
    std::error_code ignored;
    if (fs::exists(file, ignored)) return file;
  }
  return files.front();
}

std::size_t delivered_bytes(const AutomaticSettings& settings) {
  std::size_t total = 0;
  for (const auto& [key, value] : settings.config) total += key.size() + value.size() + 64;
  return total;
}

Reading read_configuration(const fs::path& repository, Ancestry& ancestry) {
  auto git = command();
  if (!git) {
    return {{}, {}, decide_automatic_settings({}, repository, KnownVariables::everything(), 1),
            std::move(git.error())};
  }
  if (auto what = oversized_file(repository)) {
    return oversized_reading(repository, *what, watched_files(repository));
  }
  const auto known = known_variables(*git);
  git->arg("-C").arg(repository.native());
  for (const char* argument : {"config", "--list", "-z", "--show-scope", "--show-origin"}) {
    git->arg(argument);
  }
  // Judged by its progress, never by a clock: a huge configuration on a busy
  // machine is listed however long it takes; an include that waits on a
  // FIFO is stopped within the window.
  git->no_progress = support::NoProgressRule{.window = no_progress_window()};
  // Stamped before the listing, so a change during it makes the next call read again.
  const auto before = stamp_of(repository / ".git" / "config");
  auto output = support::run_process(*git, {.output_cap = kListingBytes});
  // A listing Git refuses (a file it cannot parse) leaves only the settings
  // that need no listing; it is not kept, so the next run reads again.
  if (!output) {
    return {{}, {}, decide_automatic_settings({}, repository, known, machine_cores()),
            RepositoryError::git_failed(output.error())};
  }
  if (output->stuck) {
    auto reading = declined_reading(repository, "automatic_settings_stuck", "listing made no progress",
                                    listing_stuck_notice(listed_file(repository, output->waited_on)),
                                    watched_files(repository));
    reading.stuck = true;
    return reading;
  }
  if (output->output_truncated) {
    return oversized_reading(repository, fmt::format("over {} bytes of settings", kListingBytes),
                             watched_files(repository));
  }
  if (!output->status.success()) {
    return {{}, {}, decide_automatic_settings({}, repository, known, machine_cores()),
            RepositoryError::git_failed(
                combined_output_bytes(output->stdout_bytes, output->stderr_bytes))};
  }
  auto entries = parse_config_listing(output->stdout_bytes);
  if (entries.size() > kMostConfigurationEntries) {
    return oversized_reading(repository, fmt::format("{} settings", entries.size()), watched_files(repository));
  }
  auto settings = decide_automatic_settings(entries, repository, known, machine_cores());
  if (settings.config.size() > kMostDeliveredSettings ||
      delivered_bytes(settings) > kMostDeliveredBytes) {
    return oversized_reading(repository, fmt::format("{} settings to replace", settings.config.size()),
                             watched_files(repository));
  }
  Reading reading{{}, std::move(entries), std::move(settings), std::nullopt};
  for (auto& file : source_files(repository, reading.entries)) {
    auto stamp = stamp_of(file);
    reading.sources.emplace_back(std::move(file), stamp);
  }
  if (!(stamp_of(repository / ".git" / "config") == before)) reading.sources.clear();
  add_submodules(reading, repository, ancestry);
  return reading;
}

class ConfigurationCache {
 public:
  SharedReading reading(const fs::path& repository, Ancestry& ancestry) {
    if (auto kept = current(repository)) return kept;
    auto reading = std::make_shared<const Reading>(read_configuration(repository, ancestry));
    keep(repository, reading);
    return reading;
  }

  // What is known without a listing: the kept answer while its files are
  // unchanged, else the sizes of the repository's own files.
  std::optional<std::string> known_declined(const fs::path& repository) {
    if (auto kept = current(repository)) return kept->settings.declined;
    const auto what = oversized_file(repository);
    if (!what) return std::nullopt;
    auto reading = std::make_shared<const Reading>(oversized_reading(repository, *what, watched_files(repository)));
    keep(repository, reading);
    return reading->settings.declined;
  }

  bool forget_stuck(const fs::path& repository) {
    const auto key = repository_key(repository);
    std::scoped_lock lock(mutex_);
    bool forgot = false;
    for (auto it = readings_.begin(); it != readings_.end();) {
      const auto& kept_key = it->first;
      const bool under = kept_key == key || (kept_key.starts_with(key) && kept_key[key.size()] == '/');
      if (under && it->second->stuck) {
        it = forget(it);
        forgot = true;
      } else {
        ++it;
      }
    }
    return forgot;
  }

  template <typename Answer>
  Answer answer(const fs::path& repository, Answer (*from)(const Reading&)) {
    std::error_code ignored;
    Ancestry ancestry{fs::weakly_canonical(repository, ignored)};
    return from(*reading(repository, ancestry));
  }

 private:
  SharedReading current(const fs::path& repository) {
    std::scoped_lock lock(mutex_);
    const auto found = readings_.find(repository_key(repository));
    if (found == readings_.end()) return nullptr;
    if (found->second->current()) return found->second;
    forget(found);
    return nullptr;
  }

  void keep(const fs::path& repository, const SharedReading& reading) {
    if (!reading->kept()) return;
    auto key = repository_key(repository);
    const auto size = reading->bytes() + key.size();
    if (size > kCacheBytes) return;
    std::scoped_lock lock(mutex_);
    if (const auto found = readings_.find(key); found != readings_.end()) forget(found);
    if (bytes_ + size > kCacheBytes) {
      readings_.clear();
      bytes_ = 0;
    }
    readings_.emplace(std::move(key), reading);
    bytes_ += size;
  }

  using Readings = std::map<std::string, SharedReading>;
  Readings::iterator forget(Readings::iterator found) {
    bytes_ -= found->second->bytes() + found->first.size();
    return readings_.erase(found);
  }

  std::mutex mutex_;
  Readings readings_;
  std::size_t bytes_ = 0;
};

ConfigurationCache& cache() {
  static ConfigurationCache instance;
  return instance;
}

SharedReading cached_reading(const fs::path& repository, Ancestry& ancestry) {
  return cache().reading(repository, ancestry);
}

AutomaticSettings settings_of(const Reading& reading) { return reading.settings; }

std::expected<std::vector<ConfigEntry>, RepositoryError> entries_of(const Reading& reading) {
  if (reading.refused) return std::unexpected(*reading.refused);
  return reading.entries;
}

}  // namespace

AutomaticSettings automatic_run_settings(const fs::path& repository) {
  return cache().answer(repository, &settings_of);
}

std::expected<std::vector<ConfigEntry>, RepositoryError> repository_configuration(
    const fs::path& repository) {
  return cache().answer(repository, &entries_of);
}

std::optional<std::string> known_declined_configuration(const fs::path& repository) {
  return cache().known_declined(repository);
}

bool forget_stuck_configuration(const fs::path& repository) {
  return cache().forget_stuck(repository);
}

}  // namespace quorvanta::git_command
