#pragma once
// The files of a repository, and of the user's and the system's Git set-up,
// that a read would open and wait on: a FIFO (its open waits for a writer), a
// device or a socket under a name Git or the library reads. A repository that
// arrived as files can hold one anywhere. Neither the library nor Git asks
// what a file is before opening it, so these are looked at first, and the
// read is declined with the reason instead of waited on.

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
  // And what a read of the working tree or of history may open besides: the
  // index, shallow and graft files, the commit-graph files, the ignore and
  // attribute files (info/, core.excludesFile, core.attributesFile, the
  // user's and the system's defaults, the working tree's top ones).
  AnyRead,
  // And what the library opens by name besides, without asking what it is:
  // every loose object and pack file, every loose reference and reference
  // log (the stash and the notes among them).
  LibraryRead,
  // And what only a walk of the working tree finds: the ignore, attribute
  // and mailmap files of its folders. Looked for once a read has run into
  // its bound, to name what it waited on.
  AfterStall,
};

// The reason for the first such file found within `reach` of the repository
// at or above `path` ("<file> is a FIFO, not a regular file"); none when each
// is a regular file or absent.
std::optional<std::string> stalling_file(const std::filesystem::path& path, Reach reach);

// The refusal of a Git run that would wait on such a file.
std::string refused_run_text(const std::string& reason);

}  // namespace quorvanta::stalling_files
