/*
 * Lists the files a commit changes against one parent or the empty tree, and on request its note,
 * through libgit2 instead of the git program. collect first refuses repositories whose
 * configuration, history, attributes or index could make Git's own answer differ. It then diffs
 * the two trees and checks the deltas twice, before and after rename detection, because detection
 * rewrites them. The deltas that pass become ChangedFile records with status, modes and line
 * counts. A refused case or a library failure ends the whole call with an error, so the caller
 * gets no partial list.
 */
#include "commit_details/library_changed_files.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "git_library/git_library.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::library {
namespace {

namespace gl = git_library;
using Refusal = std::unexpected<RepositoryError>;
template <typename T>
using Result = std::expected<T, RepositoryError>;

// The raw id bytes can include zeros, so the length is passed explicitly; building the string from
// a bare pointer would cut the key at the first zero and merge different blobs.
std::string raw_key(const git_oid& id) {
  return std::string(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ);
}

Result<void> check_configuration(git_config* config, bool include_notes) {
  return gl::for_each_config_name(config, [&](std::string_view name) -> Result<void> {
    // One dot means a plain setting such as "diff.renames", which can change the result of any
    // diff. "diff.name.textconv" has two dots and passes: such a driver takes effect only through
    // attributes, and those are refused by the other checks.
    const bool diff_section =
        name.starts_with("diff.") && std::ranges::count(name, '.') == 1;
    const bool fixed = name == "core.attributesfile" || name == "core.bigfilethreshold" ||
                       name == "extensions.worktreeconfig";
    // Notes settings matter only when a note is read. read_note uses a fixed reference, so a
    // configured one has to be refused here.
    const bool notes = include_notes && (name.starts_with("notes.") || name == "core.notesref");
    if (diff_section || fixed || notes) {
      return Refusal(error("Custom diff/notes configuration requires CLI"));
    }
    return {};
  });
}

// Shallow boundaries, grafts and replacement references all change which parents or contents Git
// reports for an id. The two files are looked up in the common directory because linked work trees
// share them.
Result<void> check_history_rewrites(git_repository* repository) {
  const auto common = gl::common_directory(repository);
  auto replaced = gl::has_replacement_references(repository);
  if (!replaced) return Refusal(std::move(replaced.error()));
  if (gl::entry_exists(common / "shallow") || gl::entry_exists(common / "info" / "grafts") || *replaced) {
    return Refusal(error("Shallow/grafted/replaced commit details require CLI"));
  }
  return {};
}

// Covers the attribute sources outside the trees: the repository's own, the system's and the
// user's. In a linked work tree the Git directory and the common directory differ, so both are
// looked at.
Result<void> check_attribute_files(git_repository* repository) {
  if (gl::entry_exists(gl::git_directory(repository) / "info" / "attributes") ||
      gl::entry_exists(gl::common_directory(repository) / "info" / "attributes") ||
      gl::entry_exists("/etc/gitattributes") || gl::global_attributes_file_exists()) {
    return Refusal(error("Custom attributes require CLI"));
  }
  return {};
}

// Refuses on a .gitattributes entry in any directory of the index, even one far from the changed
// files, at the cost of a pass over all entries.
Result<void> check_index(git_repository* repository) {
  git_index* raw = nullptr;
  if (const int code = git_repository_index(&raw, repository); code < 0) {
    return Refusal(error(code));
  }
  const gl::Index index(raw);
  const std::size_t count = git_index_entrycount(index.get());
  for (std::size_t position = 0; position < count; ++position) {
    const std::string_view path = git_index_get_byindex(index.get(), position)->path;
    const auto slash = path.rfind('/');
    // Compares the last path part only: "src/.gitattributes" has its slash at 3, so the text from
    // 4 on matches, while "my.gitattributes" does not.
    if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) == ".gitattributes") {
      return Refusal(error("Indexed attributes require CLI"));
    }
  }
  return {};
}

// Needs a full hexadecimal id. git_oid_fromstrn fills a shorter one with zero digits and does not
// search for a prefix, so the lookup would then fail.
Result<gl::Tree> commit_tree(git_repository* repository, std::string_view id_text) {
  git_oid id;
  if (const int code = git_oid_fromstrn(&id, id_text.data(), id_text.size()); code < 0) {
    return Refusal(error(code));
  }
  git_commit* commit_raw = nullptr;
  if (const int code = git_commit_lookup(&commit_raw, repository, &id); code < 0) {
    return Refusal(error(code));
  }
  const gl::Commit commit(commit_raw);
  git_tree* tree = nullptr;
  if (const int code = git_commit_tree(&tree, commit.get()); code < 0) return Refusal(error(code));
  // The tree is an object of its own in libgit2 and stays valid after the commit handle is
  // released at the end of this function.
  return gl::Tree(tree);
}

bool tree_has(git_tree* tree, const std::string& path) {
  // A root commit has no parent tree, so that side holds no attributes.
  if (tree == nullptr) return false;
  git_tree_entry* entry = nullptr;
  if (git_tree_entry_bypath(&entry, tree, path.c_str()) != 0) return false;
  // git_tree_entry_bypath hands the entry to the caller, unlike the lookups that return entries
  // owned by the tree.
  git_tree_entry_free(entry);
  return true;
}

// Attributes in any directory of a changed file (in the work tree or in
// either tree) could change how Git diffs it.
class AttributeDirectories {
 public:
  AttributeDirectories(git_repository* repository, git_tree* commit, git_tree* parent)
      : worktree_(gl::worktree_directory(repository)), commit_(commit), parent_(parent) {}

  // Call it for both paths of each delta. An object that has reported found attributes should not
  // be used further, because the directory is already marked as visited and a second call would
  // pass.
  Result<void> check(const char* raw_path) {
    if (raw_path == nullptr) return Refusal(error("Missing changed-file path"));
    const std::string_view path(raw_path);
    if (path.starts_with('\n')) {
      return Refusal(error("Legacy newline path handling requires CLI"));
    }
    bool found = false;
    gl::for_each_ancestor(path, [&](std::string_view directory) {
      // Stopping here relies on the walk going from the file's directory up to the root: the
      // ancestors of a visited directory were covered with it. After "src/a/x.cpp" has visited
      // "src/a", "src" and the root, "src/b/y.cpp" looks at "src/b" and stops at "src".
      if (!visited_.emplace(directory).second) return false;
      const std::string file =
          directory.empty() ? ".gitattributes" : std::string(directory) + "/.gitattributes";
      found = (worktree_ && gl::entry_exists(*worktree_ / file)) || tree_has(commit_, file) ||
              tree_has(parent_, file);
      return !found;
    });
    if (found) return Refusal(error("Tree/worktree attributes require CLI"));
    return {};
  }

 private:
  std::optional<std::filesystem::path> worktree_;
  // Both trees are borrowed from the caller and must outlive this object; the parent may be null.
  git_tree* commit_;
  git_tree* parent_;
  std::unordered_set<std::string> visited_;
};

// Must run before git_diff_find_similar, while renames still appear as separate deletions and
// additions. It counts the blobs that could be a rename or copy source and those that were added,
// to find matches that could be paired in more than one way.
Result<void> check_deltas(git_diff* diff, AttributeDirectories& directories) {
  std::unordered_map<std::string, std::size_t> sources;
  std::unordered_map<std::string, std::size_t> targets;
  const std::size_t count = git_diff_num_deltas(diff);
  for (std::size_t position = 0; position < count; ++position) {
    const git_diff_delta* delta = git_diff_get_delta(diff, position);
    if (delta->status == GIT_DELTA_TYPECHANGE || delta->old_file.mode == GIT_FILEMODE_COMMIT ||
        delta->new_file.mode == GIT_FILEMODE_COMMIT) {
      return Refusal(error("Type changes/submodules require CLI"));
    }
    // A modified file counts as a source too, since its old content can reappear as a copy under
    // another path.
    if (delta->status == GIT_DELTA_DELETED || delta->status == GIT_DELTA_MODIFIED) {
      ++sources[raw_key(delta->old_file.id)];
    }
    if (delta->status == GIT_DELTA_ADDED) ++targets[raw_key(delta->new_file.id)];
    for (const char* path : {delta->old_file.path, delta->new_file.path}) {
      if (auto checked = directories.check(path); !checked) return checked;
    }
  }
  for (const auto& [blob, target_count] : targets) {
    const auto source = sources.find(blob);
    if (source == sources.end()) continue;
    // If a.txt and b.txt with the same blob are deleted and c.txt is added with it, the source
    // count is 2 and either file could be the origin. One source and one target leave a single
    // pairing, which is accepted.
    if (source->second > 1 || target_count > 1) {
      return Refusal(error("Ambiguous rename/copy candidates require CLI"));
    }
  }
  return {};
}

// Runs after git_diff_find_similar and lets through only renames and copies with identical blobs,
// because similarity scores may differ between libgit2 and Git.
Result<void> check_detected(git_diff* diff) {
  bool added = false;
  bool removed_or_modified = false;
  const std::size_t count = git_diff_num_deltas(diff);
  for (std::size_t position = 0; position < count; ++position) {
    const git_diff_delta* delta = git_diff_get_delta(diff, position);
    const bool moved = delta->status == GIT_DELTA_RENAMED || delta->status == GIT_DELTA_COPIED;
    if (moved && !git_oid_equal(&delta->old_file.id, &delta->new_file.id)) {
      return Refusal(error("Similarity-based rename/copy detection requires CLI"));
    }
    added = added || delta->status == GIT_DELTA_ADDED;
    removed_or_modified = removed_or_modified || delta->status == GIT_DELTA_DELETED ||
                          delta->status == GIT_DELTA_MODIFIED;
  }
  // An added file left over beside a deleted or modified one might still be paired by Git through
  // similarity. A commit that only adds files passes, and so does an exact rename beside a
  // modification, because a renamed delta sets neither flag.
  if (added && removed_or_modified) {
    return Refusal(error("Similarity-based rename/copy detection requires CLI"));
  }
  return {};
}

Result<std::string> mode_text(std::uint16_t mode) {
  switch (mode) {
    // This mode is 0, which libgit2 also gives to the absent side of an addition or deletion.
    case GIT_FILEMODE_UNREADABLE: return std::string("000000");
    case GIT_FILEMODE_TREE: return std::string("040000");
    case GIT_FILEMODE_BLOB: return std::string("100644");
    case GIT_FILEMODE_BLOB_EXECUTABLE: return std::string("100755");
    case GIT_FILEMODE_LINK: return std::string("120000");
    case GIT_FILEMODE_COMMIT: return std::string("160000");
    default:
      // Git prints a legacy group-writable blob as 100644; leave such trees to it.
      return Refusal(error("Unsupported file mode"));
  }
}

Result<std::string> status_text(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED: return std::string("A");
    case GIT_DELTA_DELETED: return std::string("D");
    case GIT_DELTA_MODIFIED: return std::string("M");
    // The score of 100 holds because check_detected has already refused renames and copies whose
    // blob ids differ.
    case GIT_DELTA_RENAMED: return std::string("R100");
    case GIT_DELTA_COPIED: return std::string("C100");
    default: return Refusal(error("Unsupported tree delta"));
  }
}

Result<files::ChangedFile> changed_file(git_diff* diff, std::size_t position) {
  const git_diff_delta* delta = git_diff_get_delta(diff, position);
  files::ChangedFile file;
  auto status = status_text(delta->status);
  if (!status) return Refusal(std::move(status.error()));
  file.status = std::move(*status);
  // libgit2 fills both sides' paths even for a deletion, so the new path serves for every status.
  const char* path = delta->new_file.path;
  if (path == nullptr) return Refusal(error("Missing changed-file path"));
  file.path = path;
  if (delta->status == GIT_DELTA_RENAMED || delta->status == GIT_DELTA_COPIED) {
    const char* old_path = delta->old_file.path;
    if (old_path == nullptr) return Refusal(error("Missing rename/copy source"));
    file.old_path = old_path;
  }

  git_patch* patch_raw = nullptr;
  if (const int code = git_patch_from_diff(&patch_raw, diff, position); code < 0) {
    return Refusal(error(code));
  }
  const gl::Patch patch(patch_raw);
  // The binary flags are settled only when the contents are loaded for the patch, so they are read
  // from the patch's delta. No patch at all is treated as binary, and that test comes first so
  // that git_patch_line_stats never receives null.
  const git_diff_delta* patched = patch ? git_patch_get_delta(patch.get()) : delta;
  const bool binary = !patch || (patched->flags & GIT_DIFF_FLAG_BINARY) != 0 ||
                      (patched->old_file.flags & GIT_DIFF_FLAG_BINARY) != 0 ||
                      (patched->new_file.flags & GIT_DIFF_FLAG_BINARY) != 0;
  if (binary) {
    file.binary = true;
  } else {
    std::size_t additions = 0;
    std::size_t deletions = 0;
    if (const int code = git_patch_line_stats(nullptr, &additions, &deletions, patch.get());
        code < 0) {
      return Refusal(error(code));
    }
    file.additions = additions;
    file.deletions = deletions;
  }

  auto old_mode = mode_text(delta->old_file.mode);
  if (!old_mode) return Refusal(std::move(old_mode.error()));
  auto new_mode = mode_text(delta->new_file.mode);
  if (!new_mode) return Refusal(std::move(new_mode.error()));
  file.old_mode = std::move(*old_mode);
  file.new_mode = std::move(*new_mode);
  // For an added file this compares "000000" with, for example, "100644", so the flag is set for
  // additions and deletions as well.
  file.mode_changed = file.old_mode != file.new_mode;
  return file;
}

// No note and a note of nothing but whitespace both give an empty optional. A message that is not
// valid UTF-8 is an error, so it is not altered silently.
Result<std::optional<std::string>> read_note(git_repository* repository, std::string_view commit) {
  git_oid id;
  if (const int code = git_oid_fromstrn(&id, commit.data(), commit.size()); code < 0) {
    return Refusal(error(code));
  }
  git_note* raw = nullptr;
  const int code = git_note_read(&raw, repository, "refs/notes/commits", &id);
  if (code == GIT_ENOTFOUND) return std::optional<std::string>();
  if (code < 0) return Refusal(error(code));
  const gl::Note note(raw);
  const char* message = git_note_message(note.get());
  if (message == nullptr || !support::utf8::is_valid(message)) {
    return Refusal(error("Unreadable note message"));
  }
  const auto trimmed = support::utf8::trim(message);
  if (trimmed.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(trimmed));
}

}  // namespace

// Takes a reason in words for cases declined here; the int overload takes the negative code of a
// failed libgit2 call.
RepositoryError error(std::string reason) { return gl::refusal(std::move(reason)); }

RepositoryError error(int library_code) { return gl::library_failure(library_code); }

// Both ids must be full hexadecimal ids: a name such as "HEAD" fails in commit_tree. Without
// compared_parent the commit is diffed against the empty tree.
std::expected<CommitChanges, RepositoryError> collect(const std::filesystem::path& path,
                                                      std::string_view commit,
                                                      const std::optional<std::string>& compared_parent,
                                                      bool include_notes) {
  auto repository = gl::open_for_reading(path);
  if (!repository) return Refusal(std::move(repository.error()));
  git_repository* repo = repository->get();

  auto config = gl::configuration(repo);
  if (!config) return Refusal(std::move(config.error()));
  if (auto checked = check_configuration(config->get(), include_notes); !checked) {
    return Refusal(std::move(checked.error()));
  }
  // raw_key and the id parsing work with 20-byte SHA-1 ids, so other object formats stop here,
  // before any id is read.
  if (auto checked = gl::require_sha1(config->get(), "Unsupported object format"); !checked) {
    return Refusal(std::move(checked.error()));
  }
  for (const auto& check : {check_history_rewrites, check_attribute_files, check_index}) {
    if (auto checked = check(repo); !checked) return Refusal(std::move(checked.error()));
  }

  auto tree = commit_tree(repo, commit);
  if (!tree) return Refusal(std::move(tree.error()));
  // Stays null without a parent, which git_diff_tree_to_tree reads as an empty tree, so every file
  // appears as added.
  gl::Tree parent_tree;
  if (compared_parent) {
    auto parent = commit_tree(repo, *compared_parent);
    if (!parent) return Refusal(std::move(parent.error()));
    parent_tree = std::move(*parent);
  }

  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  // With the type change flag, a file that becomes a symbolic link is one TYPECHANGE delta that
  // check_deltas can refuse; without it, the change would arrive as a deletion and an addition.
  // Git's command line uses the indent heuristic by default.
  options.flags |= GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INDENT_HEURISTIC;
  git_diff* diff_raw = nullptr;
  if (const int code =
          git_diff_tree_to_tree(&diff_raw, repo, parent_tree.get(), tree->get(), &options);
      code < 0) {
    return Refusal(error(code));
  }
  const gl::Diff diff(diff_raw);

  AttributeDirectories directories(repo, tree->get(), parent_tree.get());
  if (auto checked = check_deltas(diff.get(), directories); !checked) {
    return Refusal(std::move(checked.error()));
  }
  git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
  // Copy detection with these flags takes sources from the files changed in this diff, not from
  // unmodified ones, which matches the sources that check_deltas counts.
  find.flags = GIT_DIFF_FIND_RENAMES | GIT_DIFF_FIND_COPIES;
  // Changes the diff in place: matched deltas are merged or get a new status, so the number of
  // deltas has to be read again below.
  if (const int code = git_diff_find_similar(diff.get(), &find); code < 0) {
    return Refusal(error(code));
  }
  if (auto checked = check_detected(diff.get()); !checked) {
    return Refusal(std::move(checked.error()));
  }

  CommitChanges changes;
  const std::size_t count = git_diff_num_deltas(diff.get());
  changes.files.reserve(count);
  for (std::size_t position = 0; position < count; ++position) {
    auto file = changed_file(diff.get(), position);
    if (!file) return Refusal(std::move(file.error()));
    changes.files.push_back(std::move(*file));
  }
  std::ranges::stable_sort(changes.files, {}, &files::ChangedFile::path);

  if (include_notes) {
    auto note = read_note(repo, commit);
    if (!note) return Refusal(std::move(note.error()));
    changes.notes = std::move(*note);
  }
  return changes;
}

}  // namespace quorvanta::commit_details::library
