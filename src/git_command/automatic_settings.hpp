#pragma once
// What the program's own Git work (opening, polls, refreshes, history,
// details, patches, blame, probes, upkeep and the automatic fetch: the runs
// run_origin.hpp calls the program's) takes from a repository's own
// configuration: its local and worktree settings and files included from
// inside it. A repository can arrive as files, so each setting it names is
// decided here, in one place, as exactly one of:
//
// - honoured: on a list of settings that start no program, write no file
//   outside the repository and cost bounded work, or a variable the running
//   Git does not know (and so never reads);
// - neutralised: replaced, for these runs, by the user's own value or by one
//   that starts nothing and costs bounded work;
// - refused: a variable the running Git knows and the tables do not (a Git
//   newer than the tables). The program's own runs that would read it are
//   then declined for the repository with a notice naming it.
//
// No filter driver runs on these runs, whoever names it (the user's own Git
// LFS included): its programs are empty for every driver the configuration
// names. So only Git reads the configuration there, and how another tool
// would read it never matters. The state of a Git LFS file comes from its
// pointer instead (working_tree/lfs_pointer.hpp).
//
// A user's action is never judged: it keeps Git's behaviour.
//
// Remotes are decided one by one for the automatic fetch: a remote with a
// helper of its own (`vcs`) or an address, after `insteadOf` rewriting, that
// is not https, http, ssh, git, file or a local path is left out, as is one
// `fetch --all` leaves out.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git_command/known_variables.hpp"
#include "git_command/repository_programs.hpp"
#include "repository/repository_error.hpp"
#include "support/process.hpp"

namespace quorvanta::git_command {

enum class Treatment { Honoured, Neutralised, Refused };

// How one key the repository names is treated; `network` marks a refused key
// that only matters when Git talks to a remote (the fetch and remote
// listings are declined, local reads go on).
struct RefusedSetting {
  std::string key;
  std::string origin;
  bool network = false;
  // The populated submodule whose own configuration names it (its path in
  // the repository); empty for the repository's own.
  std::string submodule;
};

struct LeftOutRemote {
  std::string name;
  std::string reason;
};

// A network setting of the repository's that the program's own runs set
// aside, and the transport it concerns: named when an automatic fetch over
// that transport fails, since the user's own Fetch honours it.
enum class RemoteTransport { Http, Ssh, Git };
struct SetAsideSetting {
  std::string key;
  RemoteTransport transport;
};

// The drivers whose programs the neutral values leave out, so that what Git
// shows differs from what it would with them: the repository's diff drivers
// whose textconv shows the content as it is, and every filter driver that
// names a clean or process program (the working-tree file is compared
// unconverted).
struct ReplacedDrivers {
  std::set<std::string, std::less<>> textconv;
  std::set<std::string, std::less<>> clean;
  [[nodiscard]] bool empty() const { return textconv.empty() && clean.empty(); }
};

struct AutomaticSettings {
  // Ordered (key, value) pairs that replace the repository's values; the
  // settings every such run takes (settings_tables::always_replaced) first.
  std::vector<std::pair<std::string, std::string>> config;
  // Variables Git reads before its configuration (GIT_PROXY_COMMAND).
  std::vector<std::pair<std::string, std::string>> environment;
  // The user's own core.sshCommand and ssh.variant, for the SSH role.
  std::optional<std::string> user_ssh_command;
  std::optional<std::string> user_ssh_variant;
  std::vector<RefusedSetting> refused;
  std::vector<LeftOutRemote> left_out_remotes;
  // Remotes `fetch --all` leaves out (remote.<name>.skipFetchAll and
  // .skipDefaultUpdate), which the automatic fetch leaves out too.
  std::set<std::string, std::less<>> not_fetched_by_all;
  std::vector<SetAsideSetting> set_aside;
  // The user's own upload-pack program per remote name, where they have one.
  std::map<std::string, std::string, std::less<>> upload_pack;
  ReplacedDrivers replaced;
  // The repository names an upload-pack program for a remote the user has
  // none for. Git keeps the first one it reads, so no later value replaces
  // it: a lazy fetch of a partial clone's missing object (which names no
  // --upload-pack) would run it over a local transport.
  bool names_upload_pack = false;
  // The repository names a certificate or key file for HTTPS that no value
  // of the user's replaces: the program's own runs do not use HTTP(S).
  bool refuses_http = false;
  // What the user is told of honoured settings that reach outside the
  // repository (a working tree that is another repository's).
  std::vector<std::string> notices;
  // Why every run of the program's own is declined for the repository as a
  // whole (a configuration beyond what it reads and decides).
  std::optional<std::string> declined;

  // The `--upload-pack=` option for a fetch or listing of `remote`.
  [[nodiscard]] std::string upload_pack_option(std::string_view remote) const;
  [[nodiscard]] bool leaves_out(std::string_view remote) const;
  // The refused settings that stop a run: every one for local work, and the
  // network ones too when the run talks to a remote.
  [[nodiscard]] std::vector<const RefusedSetting*> refusing(bool network) const;
  // The text added to a failed automatic fetch of a remote at `address`
  // that names the settings set aside for its transport; empty without one.
  [[nodiscard]] std::string set_aside_notice(std::string_view address) const;
};

// Bounds on what the program's own runs read and hand to Git; past them
// automatic work is declined for the repository with a notice.
inline constexpr std::size_t kMostConfigurationEntries = 20'000;
inline constexpr std::size_t kMostDeliveredSettings = 2'000;
inline constexpr std::size_t kMostDeliveredBytes = 256 * 1024;

// The decision for every entry of `entries` (a listing read in
// `repository`), for a Git that knows `known`. `cores` bounds the workers
// and threads a run may start. Pure apart from reading the process
// environment and the file system for core.worktree.
AutomaticSettings decide_automatic_settings(const std::vector<ConfigEntry>& entries,
                                            const std::filesystem::path& repository,
                                            const KnownVariables& known, unsigned cores);

// Adds what a populated submodule's own settings (decided with the same
// tables, in the submodule) add to a run of the repository that contains it,
// whose Git runs children inside the submodule with the same configuration
// entries; `path` is the submodule's path in the repository.
void add_submodule_settings(AutomaticSettings& settings, const AutomaticSettings& submodule,
                            const std::string& path);

// How one key named by a repository is treated by a Git that knows `known`
// (keys decided with their value, such as checkout.workers, count as
// neutralised; core.worktree as honoured).
Treatment treatment_of(std::string_view key, const KnownVariables& known);

// The text shown when automatic work is declined because of `refused`.
std::string refusal_notice(const std::vector<const RefusedSetting*>& refused);

// The text shown when automatic work is declined because the configuration
// is beyond the bounds (`what` says which).
std::string oversized_notice(std::string_view what);

// The text shown when automatic work is declined because listing the
// configuration made no progress and was stopped; `file` is the one it
// waited on, else the repository's own.
std::string listing_stuck_notice(const std::filesystem::path& file);

// The settings for `repository`, from a cache kept while the configuration
// files they were decided from are unchanged.
AutomaticSettings automatic_run_settings(const std::filesystem::path& repository);

// Why the program's own work is declined for the repository as a whole, as
// far as that is known without listing its configuration: the answer kept
// while its files are unchanged, else one of its own configuration files
// past the size read on its own (then kept the same way). None otherwise.
// Costs a few `stat` calls; asked before anything of the repository is read.
std::optional<std::string> known_declined_configuration(const std::filesystem::path& repository);

// The user reloaded the repository: a declined answer that came from a
// listing that made no progress and was stopped, the repository's own or a
// submodule's under it, is forgotten, so the next run lists again. A decline
// for size stays while the files are unchanged. True when one was forgotten.
bool forget_stuck_configuration(const std::filesystem::path& repository);

// Whether a run of this Git command talks to a remote.
bool talks_to_remote(std::string_view git_command_name);
// Whether this Git command takes `--upload-pack` (fetch, ls-remote, pull).
bool takes_upload_pack(std::string_view git_command_name);

// Prepares `command` (before its `-C` and arguments) for a run of Git command
// `git_command_name` the program makes on its own in `repository`: the
// neutral values (as GIT_CONFIG_COUNT entries, which Git cannot mis-split),
// GIT_OPTIONAL_LOCKS=0, GIT_ALLOW_PROTOCOL limited to Git's plain
// transports, and the SSH role told what to run. Declined with the notice
// (and a diagnostics line) while the repository names a refused setting the
// run would read, its configuration is beyond the bounds, or it names a key
// Git older than 2.31 cannot be given. Answers the settings applied.
std::expected<AutomaticSettings, repository::RepositoryError> apply_automatic_settings(
    support::ProcessSpec& command, const std::filesystem::path& repository,
    std::string_view git_command_name);

// What every caller asks: apply_automatic_settings when the calling thread
// works for the program (run_origin.hpp), nothing for a user's action, whose
// run keeps Git's behaviour (no settings: an empty optional).
std::expected<std::optional<AutomaticSettings>, repository::RepositoryError> settings_for_origin(
    support::ProcessSpec& command, const std::filesystem::path& repository,
    std::string_view git_command_name);

}  // namespace quorvanta::git_command
