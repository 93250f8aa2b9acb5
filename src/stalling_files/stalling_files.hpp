#pragma once
// The files of a repository, and of the user's and the system's Git set-up,
// that a read would open and wait on: a FIFO (its open waits for a writer), a
// device or a socket under a name Git or the library reads. A repository that
// arrived as files can hold one anywhere. Neither the library nor Git asks
// what a file is before opening it. Reads are not preceded by a search: a
// read that waits is judged by its progress (bounded_read.hpp,
// read_watch.hpp); the search names the file when that read could not tell,
// and declines a user's Git run that every run's files would hold.

#include <filesystem>
#include <optional>
#include <string>

namespace quorvanta::stalling_files {

enum class Reach {
  // What every Git run reads: the `.git` link, the Git directory's HEAD and
  // commondir, each configuration file Git reads (the system's, the user's,
  // the repository's and the worktree's) with every file an include names,
  // the packed references and the object alternates, followed as Git does.
  EveryRun,
  // And, once a read stopped for making no progress without saying what it
  // waited on, whatever else a read may open: the index, shallow and graft
  // files, the commit-graph files, the ignore, attribute and mailmap files
  // (info/, the configuration's, the user's and the system's defaults, and
  // those of every folder of the working tree), every loose object and pack
  // file, every loose reference and reference log.
  AfterStall,
};

// The reason for the first such file found within `reach` of the repository
// at or above `path` ("<file> is a FIFO, not a regular file"); none when each
// is a regular file or absent.
std::optional<std::string> stalling_file(const std::filesystem::path& path, Reach reach);

// The refusal of a Git run that would wait on such a file.
std::string refused_run_text(const std::string& reason);

}  // namespace quorvanta::stalling_files
