#pragma once
// What must survive a crash, read from a repository: the commits its
// references reach, every content its working tree and index hold, what each
// stash entry saved, and the program's own files. An image taken before a command is compared with the
// repository after the command's process was killed.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "faults/fault_repository.hpp"
#include "faults/fault_scenarios.hpp"

namespace quorvanta::testing::faults {

struct RepositoryImage {
  // Commits reachable from any reference (stashes included).
  std::set<std::string> commits;
  // Blob id of each working-tree file and index entry, with where it was.
  std::map<std::string, std::string> contents;
  // What each stash entry saved beyond the commit it was made on, by where it
  // was ("stash <commit> index entry b.txt") with its blob id. A stash commit
  // may go (a pop drops the entry); its content stays a stash entry's or
  // comes back to the index or a working tree.
  std::map<std::string, std::string> stashed;
  // The text of each small working-tree file, by where it was.
  std::map<std::string, std::string> texts;
};

RepositoryImage take_image(const FaultRepository& repository);
Json to_json(const RepositoryImage& image);
RepositoryImage image_from_json(const Json& json);

// What is still kept after a run: commits reachable from a reference or a
// reflog, and blobs in the working tree, the index or any such commit.
// `at_hand` are the blobs a user finds without history: in a stash entry,
// the index or a working tree.
struct KeptState {
  std::set<std::string> commits;
  std::set<std::string> blobs;
  std::set<std::string> at_hand;
};
KeptState kept_state(const FaultRepository& repository);

// What the image held that the repository no longer keeps.
struct Losses {
  std::set<std::string> commits;
  std::map<std::string, std::string> contents;
  std::map<std::string, std::string> stashed;  // where → blob id
  // For a working-tree file whose content may go, the lines of it that stay.
  std::map<std::string, std::vector<std::string>> staying_lines;
};
Losses losses(const RepositoryImage& before, const KeptState& after);

// The commits an allowance names (its ranges as `rev-list` answers them,
// its stash entries by their commits); read before the command runs, which
// may remove what names them.
struct AllowedCommits {
  std::set<std::string> commits;
  std::set<std::string> stashes;
};
AllowedCommits read_allowance(const FaultRepository& repository, const AllowedLosses& may_lose);

// What may be lost of `before`: the commits, the contents at the allowed
// places (all their lines but those allowed to go, for a line allowance), and
// what the allowed stash entries saved.
Losses allowed_losses(const RepositoryImage& before, const AllowedLosses& may_lose,
                      AllowedCommits commits);

// What the repository lost of `before` beyond `allowed`, as readable
// violations (none when nothing else was lost).
std::vector<std::string> unexpected_losses(const FaultRepository& repository,
                                           const RepositoryImage& before, const Losses& allowed);

// The invariants after a killed run, as readable violations (none when all
// hold): nothing lost beyond `allowed`, the program's files whole, and the
// repository opening in a new process.
std::vector<std::string> check_after_kill(const FaultRepository& repository,
                                          const RepositoryImage& before, const Losses& allowed);

}  // namespace quorvanta::testing::faults
