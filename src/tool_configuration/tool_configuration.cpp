/*
 * Loads, holds and writes the user's tool choices. A single slot points to the process-wide state
 * and its mutex: initialize fills it, and readers fetch the pointer without the slot's lock, then
 * lock the state and copy out what they need. parse and serialize translate between the file's
 * JSON and ToolConfig. save works on the state it is given and takes no lock, so a caller passing
 * the shared state must hold its guard.
 */
#include "tool_configuration/tool_configuration.hpp"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "support/files.hpp"

namespace quorvanta::tool_configuration {
namespace {

using StateMutex = support::PoisonableMutex<ConfigurationState>;

constexpr std::string_view kNotInitialized = "Tool configuration is not initialized";
constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";

// Filled once by initialize; later fills are discarded until put_back
// empties it. A state is never destroyed once handed out.
class StateSlot {
 public:
  void fill(ConfigurationState state) {
    std::lock_guard lock(filling_);
    // Relaxed order is enough because writers hold filling_. The release store below pairs with
    // the acquire in get, so a reader that sees the pointer also sees the finished state.
    if (current_.load(std::memory_order_relaxed) != nullptr) return;
    current_.store(new StateMutex(std::in_place, std::move(state)), std::memory_order_release);
  }

  // Builds a new mutex from the copy and carries the poisoned mark over. The old object is
  // deliberately not deleted, because state hands out references to it. Without a held state the
  // slot becomes null, which is what lets fill work again.
  void replace(const HeldState& held) {
    std::lock_guard lock(filling_);
    StateMutex* next = nullptr;
    if (held.state) {
      next = new StateMutex(std::in_place, *held.state);
      if (held.poisoned) next->poison();
    }
    current_.store(next, std::memory_order_release);
  }

  StateMutex* get() { return current_.load(std::memory_order_acquire); }

 private:
  std::mutex filling_;
  std::atomic<StateMutex*> current_{nullptr};
};

// Never destroyed: a Git run still starting while the process ends reads it.
StateSlot& slot() {
  static auto* const lasting = new StateSlot();
  return *lasting;
}

// False for any failure of stat, such as a denied directory or a dangling link, not just for a
// missing file.
bool metadata_readable(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// No settings file of any kind means this is the first start.
bool is_first_run(const std::filesystem::path& directory) {
  return !metadata_readable(directory / "onboarding.json") &&
         !metadata_readable(directory / "repositories.json") &&
         !metadata_readable(directory / "git-operation-log.json");
}

Json path_value(const std::optional<std::filesystem::path>& path) {
  if (!path) return nullptr;
  return path->native();
}

// The outer layer tells whether the field could be read, the inner one whether it holds a path.
std::expected<std::optional<std::filesystem::path>, std::string> path_field(const Json& object,
                                                                            std::string_view key) {
  auto text = support::json::optional_string(object, key);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  return std::filesystem::path(std::move(**text));
}

// Answers a copy made under the lock. Before initialize, or with a poisoned lock, the answer is
// the same as for a path that was not set.
template <typename Read>
std::optional<std::filesystem::path> read_path(Read read) {
  StateMutex* state = slot().get();
  if (state == nullptr) return std::nullopt;
  auto guard = state->lock();
  if (guard.was_poisoned()) return std::nullopt;
  return read(guard->config);
}

}  // namespace

void initialize(const std::filesystem::path& configuration_directory) {
  ConfigurationState state;
  state.file = configuration_directory / "onboarding.json";
  state.first_run = is_first_run(configuration_directory);
  // If the file cannot be read or parse rejects it, the defaults stay: no paths and
  // forceGitCliReads false. A rejected onboarding.json still counts as an existing settings file,
  // so first_run is false.
  if (auto bytes = support::files::read_all(state.file)) {
    if (auto config = parse(*bytes)) state.config = std::move(*config);
  }
  slot().fill(std::move(state));
}

// The reference stays valid for the life of the process, but after put_back it leads to the
// earlier state, so fetch it anew rather than keeping it.
std::expected<std::reference_wrapper<StateMutex>, std::string> state() {
  StateMutex* state = slot().get();
  if (state == nullptr) return std::unexpected(std::string(kNotInitialized));
  return std::ref(*state);
}

HeldState held() {
  StateMutex* state = slot().get();
  if (state == nullptr) return {};
  // The state is copied even when poisoned, so put_back can restore both the contents and the
  // mark.
  auto guard = state->lock();
  return HeldState{*guard, guard.was_poisoned()};
}

void put_back(const HeldState& held) { slot().replace(held); }

std::optional<std::filesystem::path> configured_git_path() {
  return read_path([](const ToolConfig& config) { return config.git_path; });
}

std::optional<std::filesystem::path> configured_gh_path() {
  return read_path([](const ToolConfig& config) { return config.gh_path; });
}

std::expected<std::optional<std::filesystem::path>, std::string> github_ssh_key() {
  StateMutex* state = slot().get();
  if (state == nullptr) return std::nullopt;
  auto guard = state->lock();
  // Unlike the two getters above, a poisoned lock is an error here, so the caller can tell it from
  // having no key chosen.
  if (guard.was_poisoned()) return std::unexpected(std::string(kPoisoned));
  return guard->config.github_ssh_key;
}

std::expected<void, std::string> save(const ConfigurationState& state) {
  const std::string bytes = serialize(state.config);
  // A bare file name has no parent to create.
  if (state.file.has_parent_path()) {
    if (auto created = support::files::create_private_directories(state.file.parent_path()); !created) {
      return created;
    }
  }
  std::filesystem::path temporary = state.file;
  // Replaces the extension, so onboarding.json is written through onboarding.tmp in the same
  // directory. Mode 0600 limits the file to its owner.
  temporary.replace_extension("tmp");
  return support::files::write_replacing(state.file, temporary, bytes, 0600);
}

// The keys must match those parse reads, or a saved choice would be lost at the next start. Unset
// paths are written as null.
std::string serialize(const ToolConfig& config) {
  Json object = Json::object();
  object["gitPath"] = path_value(config.git_path);
  object["forceGitCliReads"] = config.force_git_cli_reads;
  object["ghPath"] = path_value(config.gh_path);
  object["githubSshKey"] = path_value(config.github_ssh_key);
  return support::json::to_pretty_text(object);
}

// All or nothing: each field is read and checked before the result is filled, so one bad value
// rejects the document and no partial configuration comes out.
std::expected<ToolConfig, std::string> parse(std::string_view bytes) {
  auto document = support::json::parse_strict(bytes);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) return std::unexpected(std::string("expected a JSON object"));

  ToolConfig config;
  auto git_path = path_field(*document, "gitPath");
  if (!git_path) return std::unexpected(git_path.error());
  auto force = support::json::field<bool>(*document, "forceGitCliReads", false);
  if (!force) return std::unexpected(force.error());
  auto gh_path = path_field(*document, "ghPath");
  if (!gh_path) return std::unexpected(gh_path.error());
  auto ssh_key = path_field(*document, "githubSshKey");
  if (!ssh_key) return std::unexpected(ssh_key.error());

  config.git_path = std::move(*git_path);
  config.force_git_cli_reads = *force;
  config.gh_path = std::move(*gh_path);
  config.github_ssh_key = std::move(*ssh_key);
  return config;
}

}  // namespace quorvanta::tool_configuration
