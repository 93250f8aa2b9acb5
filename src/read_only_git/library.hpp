#pragma once
// libgit2 for the read-only readers: initialised once for the process, every
// handle owned by a std::unique_ptr that frees it, failures as the library's
// own message text.

#include <git2.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace quorvanta::read_only_git {
class ReadWatch;
}

namespace quorvanta::read_only_git::library {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

// A repository handle keeps its read watched (read_watch.hpp) until it is freed.
struct RepositoryCloser {
  std::shared_ptr<ReadWatch> watch;
  void operator()(git_repository* repository) const { git_repository_free(repository); }
};

using Repository = std::unique_ptr<git_repository, RepositoryCloser>;
using Config = std::unique_ptr<git_config, Deleter<git_config_free>>;
using ConfigEntry = std::unique_ptr<git_config_entry, Deleter<git_config_entry_free>>;
using Reference = std::unique_ptr<git_reference, Deleter<git_reference_free>>;
using ReferenceIterator =
    std::unique_ptr<git_reference_iterator, Deleter<git_reference_iterator_free>>;
using Index = std::unique_ptr<git_index, Deleter<git_index_free>>;
using Object = std::unique_ptr<git_object, Deleter<git_object_free>>;
using Commit = std::unique_ptr<git_commit, Deleter<git_commit_free>>;
using Tree = std::unique_ptr<git_tree, Deleter<git_tree_free>>;
using Blob = std::unique_ptr<git_blob, Deleter<git_blob_free>>;

// The message of the library's last error on this thread, or a text naming
// the code when it left none. A call released from a file it waited on says
// which file and what it is (read_watch.hpp).
std::string error_text(int code);

// Opens the repository at or above the path, searching upward as Git does
// and with no ceiling directories. Initialises the library on first use.
// The opening and every read through the handle are watched while it lives:
// one that waits on a FIFO, a device or a socket is released and fails,
// naming the file (read_watch.hpp). Nothing is searched first.
std::expected<Repository, std::string> open_repository(const std::filesystem::path& path);

// A fresh read-only snapshot of the repository's configuration.
std::expected<Config, std::string> config_snapshot(git_repository* repository);

// The object id in lower-case hexadecimal.
std::string hex(const git_oid& id);

}  // namespace quorvanta::read_only_git::library
