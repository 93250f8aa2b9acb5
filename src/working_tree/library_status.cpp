/*
 * Builds the status entries from libgit2 and fills in their line counts, stopping with a
 * RepositoryError at the first thing it will not judge. collect drives it: configuration,
 * repository files and index are checked first, then the working tree is walked, the status listed
 * and its flags turned into entries. Only then do the checks that need entries run, for attributes
 * and nested repositories. The staged and unstaged diffs come last and write their counts into the
 * same entry list through apply_stats, while untracked files are counted straight from disk.
 */
#include "working_tree/library_status.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "git_library/git_library.hpp"
#include "read_only_blobs/read_only_blobs.hpp"
#include "read_only_git/read_watch.hpp"
#include "support/regular_file.hpp"
#include "support/utf8.hpp"
#include "working_tree/folder_stamps.hpp"
#include "working_tree/line_count.hpp"

namespace quorvanta::working_tree::status::library {
namespace {

namespace gl = git_library;
using Refusal = std::unexpected<RepositoryError>;
template <typename T>
using Result = std::expected<T, RepositoryError>;

using Counts = std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>>;
// Both counts absent stands for binary content. A text delta has both present, so apply_stats may
// dereference both halves of a pair that differs from this one.
constexpr Counts kBinary{std::nullopt, std::nullopt};

// Judges names, not values: status.renames refuses even when set to false. One dot means a setting
// of the diff section itself, so diff.renames refuses, while diff.word.textconv has two dots and
// passes. Such a driver takes effect only through an attribute, and attributes are refused by
// later checks.
Result<void> check_configuration(git_config* config) {
  return gl::for_each_config_name(config, [](std::string_view name) -> Result<void> {
    const bool diff_section = name.starts_with("diff.") && std::ranges::count(name, '.') == 1;
    const bool listed = name == "status.renames" || name == "core.attributesfile" ||
                        name == "core.sparsecheckout" || name == "core.bigfilethreshold" ||
                        name == "core.sparsecheckoutcone" || name == "extensions.worktreeconfig";
    if (diff_section || listed) return Refusal(error("Custom status/diff configuration requires CLI"));
    return {};
  });
}

// Attributes can change what Git treats as text, and replacement references make it read another
// object than the one named. Both Git directories are looked at because a linked worktree has its
// own besides the common one.
Result<void> check_repository_files(git_repository* repository) {
  if (gl::entry_exists(gl::git_directory(repository) / "info" / "attributes") ||
      gl::entry_exists(gl::common_directory(repository) / "info" / "attributes") ||
      gl::entry_exists("/etc/gitattributes")) {
    return Refusal(error("Custom attributes require CLI"));
  }
  auto replaced = gl::has_replacement_references(repository);
  if (!replaced) return Refusal(std::move(replaced.error()));
  if (*replaced) return Refusal(error("Replacement objects require CLI"));
  if (gl::global_attributes_file_exists()) return Refusal(error("Global attributes require CLI"));
  return {};
}

// "src/.gitattributes" gives ".gitattributes"; a path without a slash is returned whole. The
// result is a view into `path` and must not outlive it.
std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Goes through every entry before handing the index on, so later steps can count on one without
// conflicts, submodules or tracked .gitattributes files.
Result<gl::Index> checked_index(git_repository* repository) {
  git_index* raw = nullptr;
  if (const int code = git_repository_index(&raw, repository); code < 0) {
    return Refusal(read_only_blobs::error(code));
  }
  gl::Index index(raw);
  if (git_index_has_conflicts(index.get())) return Refusal(error("Conflict status requires CLI"));
  const std::size_t count = git_index_entrycount(index.get());
  for (std::size_t position = 0; position < count; ++position) {
    const git_index_entry* entry = git_index_get_byindex(index.get(), position);
    if (file_name(entry->path) == ".gitattributes") {
      return Refusal(error("Indexed attributes require CLI"));
    }
    // The commit mode marks a submodule. The extended bits cover intent-to-add and skip-worktree
    // entries.
    if (entry->mode == GIT_FILEMODE_COMMIT || (entry->flags & GIT_INDEX_ENTRY_EXTENDED) != 0 ||
        (entry->flags_extended & GIT_INDEX_ENTRY_EXTENDED_FLAGS) != 0) {
      return Refusal(error("Submodules or extended index entries require CLI"));
    }
  }
  return index;
}

Result<gl::StatusList> status_list(git_repository* repository) {
  git_status_options options = GIT_STATUS_OPTIONS_INIT;
  // NO_REFRESH keeps libgit2 from reloading an index that changed on disk, so the list rests on
  // the entries checked_index has gone through. Renames and unreadable items are asked for so that
  // they show up as flags, which map_entries refuses. Recursing gives the files of an untracked
  // folder one by one.
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                  GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_SORT_CASE_SENSITIVELY |
                  GIT_STATUS_OPT_NO_REFRESH | GIT_STATUS_OPT_INCLUDE_UNREADABLE;
  git_status_list* raw = nullptr;
  if (const int code = git_status_list_new(&raw, repository, &options); code < 0) {
    return Refusal(read_only_blobs::error(code));
  }
  return gl::StatusList(raw);
}

// Renamed entries are refused before this is called, so the staged and the working-tree side name
// the same path and either will do. The string belongs to the status list and lives only as long
// as it does.
const char* entry_path(const git_status_entry* entry) {
  if (entry->head_to_index != nullptr) return entry->head_to_index->new_file.path;
  if (entry->index_to_workdir != nullptr) return entry->index_to_workdir->new_file.path;
  return nullptr;
}

// The first match wins, so a type change that is also a modification gives "T". INDEX_MODIFIED
// with WT_DELETED gives "M" here and "D" from worktree_letter, which map_entries joins to "MD";
// "." means no change on that side.
std::string_view index_letter(unsigned flags) {
  if (flags & GIT_STATUS_INDEX_NEW) return "A";
  if (flags & GIT_STATUS_INDEX_DELETED) return "D";
  if (flags & GIT_STATUS_INDEX_TYPECHANGE) return "T";
  if (flags & GIT_STATUS_INDEX_MODIFIED) return "M";
  return ".";
}

// There is no letter for a new file: map_entries deals with WT_NEW before it asks, as untracked or
// as a refusal.
std::string_view worktree_letter(unsigned flags) {
  if (flags & GIT_STATUS_WT_DELETED) return "D";
  if (flags & GIT_STATUS_WT_TYPECHANGE) return "T";
  if (flags & GIT_STATUS_WT_MODIFIED) return "M";
  return ".";
}

// Collects tracked and untracked entries apart and joins them at the end, which puts the tracked
// ones first and keeps the library's order within each group.
Result<Entries> map_entries(git_status_list* list) {
  Entries tracked;
  Entries untracked;
  bool staged_addition = false;
  bool staged_deletion = false;
  const std::size_t count = git_status_list_entrycount(list);
  for (std::size_t position = 0; position < count; ++position) {
    const git_status_entry* entry = git_status_byindex(list, position);
    const unsigned flags = entry->status;
    // A file removed from the index but still on disk carries INDEX_DELETED and WT_NEW together.
    // Git prints two entries for it, one deleted and one untracked.
    if ((flags & GIT_STATUS_WT_NEW) && flags != GIT_STATUS_WT_NEW) {
      return Refusal(error("Combined tracked/untracked status requires CLI"));
    }
    if (flags & (GIT_STATUS_CONFLICTED | GIT_STATUS_INDEX_RENAMED | GIT_STATUS_WT_RENAMED |
                 GIT_STATUS_WT_UNREADABLE)) {
      return Refusal(error("Rename/conflict status requires CLI"));
    }
    const char* raw_path = entry_path(entry);
    if (raw_path == nullptr || !support::utf8::is_valid(raw_path)) {
      return Refusal(error("Non-UTF-8 status path"));
    }
    if (flags == GIT_STATUS_WT_NEW) {
      untracked.push_back(untracked_entry(raw_path));
      continue;
    }
    const auto x = index_letter(flags);
    const auto y = worktree_letter(flags);
    if (x == "." && y == ".") return Refusal(error("Unsupported status flags"));
    staged_addition = staged_addition || x == "A";
    staged_deletion = staged_deletion || x == "D";
    tracked.push_back(tracked_entry(raw_path, std::nullopt, std::string(x) + std::string(y), "N...",
                                    false));
  }
  // Git pairs a staged addition with a staged deletion by similarity in its
  // own way; where the library saw no rename, Git may still see one.
  if (staged_addition && staged_deletion) {
    return Refusal(error("Possible staged rename requires CLI"));
  }
  std::ranges::move(untracked, std::back_inserter(tracked));
  return tracked;
}

// Looks for attributes that the index check cannot see. A .gitattributes whose deletion is staged
// has left the index but is still an entry here. An ignored one is in neither place, so the
// folders above each entry are looked up on disk.
Result<void> check_worktree_attributes(git_repository* repository, const Entries& entries) {
  const auto worktree = gl::worktree_directory(repository);
  std::unordered_set<std::string> seen;
  for (const auto& entry : entries) {
    if (file_name(entry.path) == ".gitattributes") {
      return Refusal(error("Changed attributes require CLI"));
    }
    bool found = false;
    gl::for_each_ancestor(entry.path, [&](std::string_view directory) {
      // A folder already in `seen` had no attributes file, or the function would have returned by
      // then.
      if (!seen.emplace(directory).second) return false;
      const auto file = directory.empty() ? std::filesystem::path(".gitattributes")
                                          : std::filesystem::path(directory) / ".gitattributes";
      found = worktree && gl::entry_exists(*worktree / file);
      return !found;
    });
    if (found) return Refusal(error("Custom attributes require CLI"));
  }
  return {};
}

// The working tree's nested repositories ("dir/", relative to it), read
// before the status: the walk also finds a folder's `.gitignore` or
// `.gitattributes` that the status would open and wait on (a FIFO, a device
// or a socket), and the library is not asked then.
Result<std::vector<std::string>> walk_working_tree(git_repository* repository) {
  namespace fs = std::filesystem;
  std::vector<std::string> nested;
  const auto worktree = gl::worktree_directory(repository);
  if (!worktree) return nested;
  const auto unreadable = [] { return Refusal(error("Unreadable working tree requires CLI")); };
  std::error_code failure;
  fs::recursive_directory_iterator walk(*worktree, fs::directory_options::skip_permission_denied,
                                        failure);
  if (failure) return unreadable();
  for (; walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
    if (failure) return unreadable();
    if (is_folder_rules_file(walk->path().filename().native())) {
      if (auto stall = support::not_regular_file_reason(walk->path())) return Refusal(error(*stall));
      continue;
    }
    // A separate error code, so that an entry whose type cannot be read is passed over rather than
    // taken for a failed walk. is_directory follows links, hence the second test: a link to a
    // repository is not a nested one.
    std::error_code type_failure;
    if (!walk->is_directory(type_failure) || walk->is_symlink(type_failure)) continue;
    if (walk->path().filename() == ".git") {
      walk.disable_recursion_pending();
      continue;
    }
    if (!gl::entry_exists(walk->path() / ".git")) continue;
    walk.disable_recursion_pending();
    // The folder libs/tool below the worktree becomes "libs/tool/". check_nested_repositories
    // compares this text with entry paths, so the slash must stay.
    nested.push_back(walk->path().lexically_relative(*worktree).generic_string() + "/");
  }
  // A failed increment leaves the iterator at its end, so the loop stops without reaching its own
  // test and the failure is seen here.
  if (failure) return unreadable();
  return nested;
}

// Git lists an untracked nested repository as "dir/" even when it holds
// nothing but its own Git directory; libgit2 leaves such a one out. Every
// nested repository must therefore be among the untracked entries.
Result<void> check_nested_repositories(const std::vector<std::string>& nested, const Entries& entries) {
  // The test goes one way: each repository found must be reported, so one hidden by an ignore rule
  // refuses as well.
  std::unordered_set<std::string> reported;
  for (const auto& entry : entries) {
    if (entry.untracked && entry.path.ends_with('/')) reported.insert(entry.path);
  }
  for (const auto& repository : nested) {
    if (!reported.contains(repository)) return Refusal(error("Nested repository status requires CLI"));
  }
  return {};
}

git_diff_options diff_options() {
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags |= GIT_DIFF_INDENT_HEURISTIC;
  return options;
}

// Compares the tree of HEAD with the loaded index. Without a commit `tree` stays null, which
// libgit2 takes as an empty tree, so every index entry counts as added.
Result<gl::Diff> staged_diff(git_repository* repository, git_index* index) {
  gl::Tree tree;
  git_reference* head_raw = nullptr;
  const int head_code = git_repository_head(&head_raw, repository);
  // Wrapped before the code is looked at, so the reference is released on every way out.
  const gl::Reference head(head_raw);
  if (head_code == 0) {
    git_object* peeled = nullptr;
    if (const int code = git_reference_peel(&peeled, head.get(), GIT_OBJECT_TREE); code < 0) {
      return Refusal(read_only_blobs::error(code));
    }
    tree.reset(reinterpret_cast<git_tree*>(peeled));
  } else if (head_code != GIT_EUNBORNBRANCH && head_code != GIT_ENOTFOUND) {
    return Refusal(read_only_blobs::error(head_code));
  }
  const auto options = diff_options();
  git_diff* raw = nullptr;
  if (const int code = git_diff_tree_to_index(&raw, repository, tree.get(), index, &options);
      code < 0) {
    return Refusal(read_only_blobs::error(code));
  }
  return gl::Diff(raw);
}

// Only the paths status found changed in the working tree: the counts are
// wanted for those alone, and a whole-tree diff would look at every file of
// the working tree a second time.
Result<gl::Diff> unstaged_diff(git_repository* repository, git_index* index,
                               const Entries& entries) {
  // These pointers borrow from `entries`, which must stay unchanged until the diff has been made.
  // An empty list would mean the whole working tree; collect calls this only when some entry is
  // unstaged.
  std::vector<char*> paths;
  for (const auto& entry : entries) {
    if (entry.unstaged) paths.push_back(const_cast<char*>(entry.path.c_str()));
  }
  auto options = diff_options();
  // Takes each path literally. Otherwise a file named "a[1].txt" would be read as a pattern that
  // matches "a1.txt".
  options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  options.pathspec = {paths.data(), paths.size()};
  git_diff* raw = nullptr;
  if (const int code = git_diff_index_to_workdir(&raw, repository, index, &options); code < 0) {
    return Refusal(read_only_blobs::error(code));
  }
  return gl::Diff(raw);
}

// Git's numstat quotes such paths, so its counts match no entry there.
bool quoted_by_git(std::string_view path) {
  return std::ranges::any_of(path, [](char c) {
    // Where char is signed, byte 0xC3 would be negative and never reach 128. With the cast, a name
    // such as "é.txt" counts as quoted.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 128 || byte < 0x20 || byte == 0x7f || c == '\\' || c == '"';
  });
}

Result<Counts> delta_counts(git_diff* diff, std::size_t position) {
  git_patch* raw = nullptr;
  if (const int code = git_patch_from_diff(&raw, diff, position); code < 0) {
    return Refusal(read_only_blobs::error(code));
  }
  const gl::Patch patch(raw);
  // libgit2 may succeed without giving a patch when there is no text to compare, as for a binary
  // file.
  if (!patch) return kBinary;
  const git_diff_delta* delta = git_patch_get_delta(patch.get());
  if (((delta->flags | delta->old_file.flags | delta->new_file.flags) & GIT_DIFF_FLAG_BINARY) != 0) {
    return kBinary;
  }
  std::size_t additions = 0;
  std::size_t deletions = 0;
  if (const int code = git_patch_line_stats(nullptr, &additions, &deletions, patch.get()); code < 0) {
    return Refusal(read_only_blobs::error(code));
  }
  // Entries hold 32-bit counts: 4294967295 still fits, one more refuses instead of wrapping.
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (additions > kMax || deletions > kMax) {
    return Refusal(error("out of range integral type conversion attempted"));
  }
  return Counts{static_cast<std::uint32_t>(additions), static_cast<std::uint32_t>(deletions)};
}

}  // namespace

RepositoryError error(std::string reason) { return read_only_blobs::error(std::move(reason)); }

// Gathers the counts of the whole diff first and touches `entries` only once every delta has
// passed, so a refusal leaves them as they were. `positions` is keyed by views of the entry paths,
// so the list must not grow or be reordered in here.
std::expected<void, RepositoryError> apply_stats(git_diff* diff, Entries& entries, bool staged) {
  std::unordered_map<std::string_view, std::size_t> positions;
  for (std::size_t index = 0; index < entries.size(); ++index) positions[entries[index].path] = index;

  std::unordered_map<std::string, Counts> stats;
  const std::size_t count = git_diff_num_deltas(diff);
  for (std::size_t position = 0; position < count; ++position) {
    const git_diff_delta* delta = git_diff_get_delta(diff, position);
    if (delta->old_file.mode == GIT_FILEMODE_COMMIT || delta->new_file.mode == GIT_FILEMODE_COMMIT) {
      return Refusal(error("Submodule diff requires CLI"));
    }
    if (delta->new_file.path == nullptr) return Refusal(error("Missing diff path"));
    const std::string path = delta->new_file.path;
    if (!support::utf8::is_valid(path)) return Refusal(error("Non-UTF-8 diff path"));
    if (quoted_by_git(path)) return Refusal(error("Quoted numstat paths require CLI"));
    auto counts = delta_counts(diff, position);
    if (!counts) return Refusal(std::move(counts.error()));
    const auto [stored, inserted] = stats.emplace(path, *counts);
    if (inserted) continue;
    // The same path twice: a type change shown as a deletion and an addition.
    if (stored->second == kBinary || *counts == kBinary) {
      return Refusal(error("Binary type changes require CLI"));
    }
    // Tested before adding, since unsigned addition would wrap: with b = 1 the largest a is
    // 4294967294, and 4294967295 gives no sum.
    const auto sum = [](std::uint32_t a, std::uint32_t b) -> std::optional<std::uint32_t> {
      if (a > std::numeric_limits<std::uint32_t>::max() - b) return std::nullopt;
      return a + b;
    };
    // A three-line file turned into a symbolic link can come as 0 added, 3 deleted and then 1
    // added, 0 deleted; the stored pair becomes 1 and 3.
    const auto additions = sum(*stored->second.first, *counts->first);
    const auto deletions = sum(*stored->second.second, *counts->second);
    if (!additions || !deletions) return Refusal(error("Line count overflow"));
    stored->second = {additions, deletions};
  }

  for (const auto& [path, counts] : stats) {
    const auto found = positions.find(path);
    if (found == positions.end()) continue;
    auto& entry = entries[found->second];
    (staged ? entry.staged_additions : entry.unstaged_additions) = counts.first;
    (staged ? entry.staged_deletions : entry.unstaged_deletions) = counts.second;
  }
  return {};
}

// A refusal at any step returns the error in place of the entries, so a list with only some of its
// counts filled in never gets out.
std::expected<Entries, RepositoryError> collect(const std::filesystem::path& path,
                                                const std::optional<std::filesystem::path>& worktree) {
  auto repository = gl::open_for_reading(path);
  if (!repository) return Refusal(std::move(repository.error()));
  git_repository* repo = repository->get();
  auto config = gl::configuration(repo);
  if (!config) return Refusal(std::move(config.error()));
  if (auto checked = check_configuration(config->get()); !checked) return Refusal(checked.error());
  if (auto checked = gl::require_sha1(config->get(), "Unsupported object format"); !checked) {
    return Refusal(checked.error());
  }
  if (auto checked = check_repository_files(repo); !checked) return Refusal(checked.error());
  auto index = checked_index(repo);
  if (!index) return Refusal(std::move(index.error()));

  auto nested = walk_working_tree(repo);
  if (!nested) return Refusal(std::move(nested.error()));
  auto list = status_list(repo);
  if (!list) return Refusal(std::move(list.error()));
  // The library reads the ignore files as it lists, and passes over one it
  // could not open: a list made without one that held the read is not the status.
  if (auto released = read_only_git::ReadWatch::released_on_this_thread()) return Refusal(error(*released));
  auto entries = map_entries(list->get());
  if (!entries) return entries;
  if (auto checked = check_worktree_attributes(repo, *entries); !checked) {
    return Refusal(checked.error());
  }
  if (auto checked = check_nested_repositories(*nested, *entries); !checked) {
    return Refusal(checked.error());
  }

  // Each diff is made only when some entry needs its counts; without staged changes the tree of
  // HEAD is not read here.
  if (std::ranges::any_of(*entries, &WorkingTreeEntry::staged)) {
    auto diff = staged_diff(repo, index->get());
    if (!diff) return Refusal(std::move(diff.error()));
    if (auto applied = apply_stats(diff->get(), *entries, true); !applied) {
      return Refusal(applied.error());
    }
  }
  if (std::ranges::any_of(*entries, &WorkingTreeEntry::unstaged)) {
    auto diff = unstaged_diff(repo, index->get(), *entries);
    if (!diff) return Refusal(std::move(diff.error()));
    if (auto applied = apply_stats(diff->get(), *entries, false); !applied) {
      return Refusal(applied.error());
    }
  }
  for (auto& entry : *entries) {
    if (!entry.untracked) continue;
    // Absent without a worktree, and also for binary files and nested repositories ("dir/" is not
    // a regular file). Deletions are 0 either way, since an untracked file has no earlier text to
    // lose lines from.
    entry.unstaged_additions =
        worktree ? count_text_file_lines(*worktree / entry.path) : std::nullopt;
    entry.unstaged_deletions = 0;
  }
  return entries;
}

}  // namespace quorvanta::working_tree::status::library
