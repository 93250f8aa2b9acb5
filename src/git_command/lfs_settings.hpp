#pragma once
// What Git LFS reads of a repository's configuration. Git LFS runs as the
// user's own filter (`filter.lfs.*`, as `git lfs install` writes it) inside
// Git's runs and reads every key `git config -l` lists, the entries Git is
// given on its command line (GIT_CONFIG_COUNT) last and winning. Some of its
// keys name programs it starts; Git does not know them, so Git's own list
// cannot judge them: this is their reader's table.
//
// Each key a repository names is, for Git LFS, one of:
// - unread: outside what Git LFS reads;
// - honoured: addresses, bounds, switches and its own bookkeeping;
// - an extension key (`lfs.extension.<name>.<setting>`): the extension's
//   clean and smudge programs are replaced by `cat`, so the file passes
//   through unchanged;
// - an agent key: Git LFS registers a custom transfer agent for every key its
//   own pattern `lfs.customtransfer.<name>.path` finds anywhere in a key's
//   name, and reads `lfs.customtransfer.<name>.*`; the agent's direction is
//   set to none, so Git LFS registers no such agent;
// - the standalone agent (`lfs.[<url>.]standalonetransferagent`): none;
// - the store (`lfs.[<url>.]storage`), which can lie outside the repository:
//   the user's own, else Git LFS's default inside it;
// - unjudged: another key of Git LFS's own section, which a newer Git LFS may
//   read: refused as a key Git knows and the tables do not.

#include <string>
#include <string_view>

namespace quorvanta::git_command::lfs {

enum class Reading { Unread, Honoured, Extension, Agent, StandaloneAgent, Storage, Unjudged };

struct ReadKey {
  Reading reading = Reading::Unread;
  // The extension or agent the key belongs to, as Git LFS names it (lower case).
  std::string name;
};

ReadKey reading_of(std::string_view key);

// The neutral values delivered for what a repository names.
inline constexpr std::string_view kExtensionProgram = "cat";
inline constexpr std::string_view kAgentDirection = "none";
inline constexpr std::string_view kStandaloneAgent = "";
inline constexpr std::string_view kStorage = "lfs";

// The filter driver `git lfs install` sets up, which runs Git LFS.
inline constexpr std::string_view kFilterDriver = "lfs";

}  // namespace quorvanta::git_command::lfs
