#include "git_command/lfs_settings.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <re2/re2.h>

#include "git_command/config_key.hpp"
#include "support/ascii.hpp"

namespace quorvanta::git_command::lfs {
namespace {

using namespace std::string_view_literals;

// The variables of Git LFS's own section it reads without starting anything,
// as `lfs.<variable>`; Git LFS reads each of them also as
// `lfs.<url>.<variable>` for the addresses it matches.
constexpr std::array kHonoured = {
    "lfs.url"sv,                        // the LFS server's address
    "lfs.pushurl"sv,                    // the LFS server's address for pushes
    "lfs.access"sv,                     // how the server is asked; written by Git LFS
    "lfs.locksverify"sv,                // whether pushes check locks; written by Git LFS
    "lfs.contenttype"sv,                // a header sent to the server
    "lfs.repositoryformatversion"sv,    // written by Git LFS
    "lfs.autodetect"sv,                 // lfs.remote.autodetect: which remote is asked
    "lfs.searchall"sv,                  // lfs.remote.searchall: which remotes are asked
    "lfs.dialtimeout"sv,                // a bound
    "lfs.tlstimeout"sv,                 // a bound
    "lfs.activitytimeout"sv,            // a bound
    "lfs.keepalive"sv,                  // a bound
    "lfs.automultiplex"sv,              // lfs.ssh.automultiplex; ssh is the user's own or Git's default
    "lfs.retries"sv,                    // lfs.ssh.retries: a bound
    "lfs.cachecredentials"sv,           // kept in memory for one run
    "lfs.largefilewarning"sv,           // a warning
    "lfs.concurrenttransfers"sv,        // a bound
    "lfs.basictransfersonly"sv,         // fewer transfer kinds
    "lfs.tustransfers"sv,               // resumable uploads
    "lfs.maxretries"sv,                 // lfs.transfer.maxretries: a bound
    "lfs.maxretrydelay"sv,              // lfs.transfer.maxretrydelay: a bound
    "lfs.maxverifies"sv,                // lfs.transfer.maxverifies: a bound
    "lfs.enablehrefrewrite"sv,          // lfs.transfer.enablehrefrewrite: rewrites addresses
    "lfs.allowincompletepush"sv,        // pushes
    "lfs.fetchinclude"sv,               // which files are fetched
    "lfs.fetchexclude"sv,               // which files are fetched
    "lfs.fetchrecentrefsdays"sv,        // which files are fetched
    "lfs.fetchrecentremoterefs"sv,      // which files are fetched
    "lfs.fetchrecentcommitsdays"sv,     // which files are fetched
    "lfs.fetchrecentalways"sv,          // which files are fetched
    "lfs.pruneoffsetdays"sv,            // pruning, which the program never runs
    "lfs.pruneremotetocheck"sv,         // pruning, which the program never runs
    "lfs.pruneverifyremotealways"sv,    // pruning, which the program never runs
    "lfs.skipdownloaderrors"sv,         // a failed download leaves the pointer
    "lfs.forceprogress"sv,              // progress output
    "lfs.setlockablereadonly"sv,        // file modes inside the working tree
    "lfs.lockignoredfiles"sv,           // which files locks cover
    "lfs.gitprotocol"sv,                // the protocol of derived addresses
    "lfs.defaulttokenttl"sv,            // how long a token is kept
    "lfs.batch"sv,                      // the batch API
    "lfs.sshtransfer"sv,                // whether the ssh protocol is used; ssh is judged by Git's keys
};

// Keys outside Git LFS's section that it reads, all addresses.
constexpr std::array kHonouredElsewhere = {
    "remote.*.lfsurl"sv,       // the LFS server's address for a remote
    "remote.*.lfspushurl"sv,   // the LFS server's address for pushes to a remote
    "remote.lfsdefault"sv,     // which remote is asked
    "remote.lfspushdefault"sv  // which remote is asked for pushes
};

// Git LFS's own pattern for a custom transfer agent's program, which it
// looks for anywhere in a key's name (tq/custom.go).
const RE2& agent_path_pattern() {
  static const RE2 pattern(R"(lfs.customtransfer.([^.]+).path)");
  return pattern;
}

std::vector<std::string_view> dot_parts(std::string_view key) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = key.find('.');
    parts.push_back(key.substr(0, dot));
    if (dot == std::string_view::npos) break;
    key.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

ReadKey reading_of(std::string_view key) {
  // Git LFS lowers the whole key, its subsections included.
  const auto lowered = support::ascii::to_lower(key);
  std::string agent;
  if (RE2::PartialMatch(lowered, agent_path_pattern(), &agent)) return {Reading::Agent, agent};
  const auto parts = dot_parts(lowered);
  if (parts.size() == 4 && parts[0] == "lfs" && parts[1] == "extension") {
    return {Reading::Extension, std::string(parts[2])};
  }
  if (parts.size() == 4 && parts[0] == "lfs" && parts[1] == "customtransfer") {
    return {Reading::Agent, std::string(parts[2])};
  }
  const auto split = split_key(lowered);
  if (split.section != "lfs") {
    const bool elsewhere = std::ranges::any_of(
        kHonouredElsewhere, [&split](std::string_view pattern) { return matches(pattern, split); });
    return {elsewhere ? Reading::Honoured : Reading::Unread, {}};
  }
  // `lfs.<url>.<variable>` is read as `lfs.<variable>` for the addresses it matches.
  const std::string judged = "lfs." + split.variable;
  if (judged == "lfs.standalonetransferagent") return {Reading::StandaloneAgent, {}};
  if (judged == "lfs.storage") return {Reading::Storage, {}};
  if (std::ranges::find(kHonoured, judged) != kHonoured.end()) return {Reading::Honoured, {}};
  return {Reading::Unjudged, {}};
}

}  // namespace quorvanta::git_command::lfs
