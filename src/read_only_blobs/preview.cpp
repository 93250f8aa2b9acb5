// The first bytes of a file at a commit, at HEAD or in the index.

#include <algorithm>
#include <vector>

#include "read_only_blobs/read_only_blobs.hpp"

namespace quorvanta::read_only_blobs {
namespace library = read_only_git::library;
namespace {

using Refusal = std::unexpected<RepositoryError>;
// The blob a path names, none when the path does not exist there.
using BlobLookup = std::expected<std::optional<git_oid>, RepositoryError>;

// Git's octal file modes: a directory tree here, then a regular file, an executable file and a
// symbolic link. A submodule entry, 0160000, is in neither constant, so the index lookup refuses
// it.
constexpr std::uint32_t kTreeMode = 040000;
constexpr std::uint32_t kBlobModes[] = {0100644, 0100755, 0120000};

// The path's components; refused where Git's own path handling decides.
std::expected<std::vector<std::string>, RepositoryError> components(std::string_view path,
                                                                    bool backslash_separators) {
  // The path reaches the library through c_str(), which would end at the NUL and look up a shorter
  // path than the one asked for.
  if (path.find('\0') != std::string_view::npos) {
    return Refusal(error("NUL bytes require CLI path error handling"));
  }
  std::string normalized(path);
  if (backslash_separators) {
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
  } else if (normalized.find('\\') != std::string::npos) {
    return Refusal(error("Backslash path interpretation requires CLI"));
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto end = normalized.find('/', start);
    // Without a further slash, end is npos, and npos - start still exceeds what is left, so substr
    // takes the rest as the last component.
    std::string part = normalized.substr(start, end - start);
    // An empty part comes from an empty path or from a leading, trailing or doubled slash: "a//b"
    // splits into "a", "" and "b" and is refused at the second part.
    if (part.empty() || part == "." || part == "..") {
      return Refusal(error("Relative/directory path interpretation requires CLI"));
    }
    parts.push_back(std::move(part));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

// Finds the path among the staged entries. The result is none when the path has no stage 0 entry,
// and a refusal when the index or the entry is of a kind not handled here.
BlobLookup index_blob(git_repository* repository, const std::string& path) {
  git_index* raw = nullptr;
  if (const int code = git_repository_index(&raw, repository); code < 0) {
    return Refusal(error(code));
  }
  const library::Index index(raw);
  const std::size_t count = git_index_entrycount(index.get());
  // The whole index is scanned before the lookup, so a single extended or sparse entry refuses
  // every path, including paths that have nothing to do with it. A tree mode in an index marks a
  // collapsed sparse directory, whose files have no entries of their own.
  for (std::size_t position = 0; position < count; ++position) {
    const git_index_entry* entry = git_index_get_byindex(index.get(), position);
    if ((entry->flags & GIT_INDEX_ENTRY_EXTENDED) != 0 ||
        (entry->flags_extended & GIT_INDEX_ENTRY_EXTENDED_FLAGS) != 0 || entry->mode == kTreeMode) {
      return Refusal(error("Extended/sparse index requires CLI"));
    }
  }
  // Stage 0 is the merged entry. A path in a merge conflict has only stages 1 to 3, so it comes
  // back as none.
  const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
  if (entry == nullptr) return std::nullopt;
  // An index that ignores case can return the entry "README" for "readme", so the stored path has
  // to match byte for byte.
  if (std::string_view(entry->path) != path) {
    return Refusal(error("Non-exact index path requires CLI lookup"));
  }
  if (std::find(std::begin(kBlobModes), std::end(kBlobModes), entry->mode) ==
      std::end(kBlobModes)) {
    return Refusal(error("Non-blob index entry requires CLI"));
  }
  // The id is copied into the result here, before the index that owns the entry is freed on
  // return.
  return entry->id;
}

// Walks down from the commit's root tree, one component per level. For "src/a.txt", position 0
// finds "src" and loads its tree, and position 1 is the last and gives the blob's id. A missing
// name at either level is none, while a name of the wrong object type is a refusal.
BlobLookup tree_blob(git_repository* repository, const git_commit* commit,
                     const std::vector<std::string>& parts) {
  git_tree* raw_tree = nullptr;
  if (const int code = git_commit_tree(&raw_tree, commit); code < 0) return Refusal(error(code));
  library::Tree tree(raw_tree);
  for (std::size_t position = 0; position < parts.size(); ++position) {
    const git_tree_entry* entry = git_tree_entry_byname(tree.get(), parts[position].c_str());
    if (entry == nullptr) return std::nullopt;
    if (position + 1 == parts.size()) {
      if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB ||
          git_tree_entry_filemode(entry) == GIT_FILEMODE_COMMIT) {
        return Refusal(error("Non-blob object requires CLI"));
      }
      return *git_tree_entry_id(entry);
    }
    if (git_tree_entry_type(entry) != GIT_OBJECT_TREE) {
      return Refusal(error("Non-tree path traversal requires CLI"));
    }
    git_tree* subtree = nullptr;
    if (const int code = git_tree_lookup(&subtree, repository, git_tree_entry_id(entry));
        code < 0) {
      return Refusal(error(code));
    }
    // This frees the parent tree, and the entry with it, so the entry must not be used after this
    // point. The subtree was looked up from the entry's id just before.
    tree.reset(subtree);
  }
  return std::nullopt;  // not reached: there is always a last component
}

BlobLookup head_blob(git_repository* repository, const std::vector<std::string>& parts) {
  git_reference* raw_head = nullptr;
  const int code = git_repository_head(&raw_head, repository);
  // A branch without a first commit holds no files, so this is an ordinary answer of none and not
  // a refusal.
  if (code == GIT_EUNBORNBRANCH) return std::nullopt;
  if (code < 0) return Refusal(error(code));
  const library::Reference head(raw_head);
  git_object* raw_peeled = nullptr;
  if (const int peeled = git_reference_peel(&raw_peeled, head.get(), GIT_OBJECT_COMMIT);
      peeled < 0) {
    return Refusal(error(peeled));
  }
  const library::Object peeled(raw_peeled);
  git_commit* raw_commit = nullptr;
  // The peeled handle is a generic object. Looking its id up again gives a git_commit with an
  // owner of its own, as tree_blob needs.
  if (const int found = git_commit_lookup(&raw_commit, repository, git_object_id(peeled.get()));
      found < 0) {
    return Refusal(error(found));
  }
  const library::Commit commit(raw_commit);
  return tree_blob(repository, commit.get(), parts);
}

BlobLookup commit_blob(git_repository* repository, const std::string& commit_id,
                       const std::vector<std::string>& parts) {
  // git_oid_fromstr reads a full 40 digits, so the length is checked first. Abbreviated ids and
  // names such as "main" are refused here and not resolved.
  if (commit_id.size() != GIT_OID_HEXSZ) return Refusal(error("Unresolved revision requires CLI"));
  git_oid id;
  if (const int code = git_oid_fromstr(&id, commit_id.c_str()); code < 0) {
    return Refusal(error(code));
  }
  git_commit* raw_commit = nullptr;
  if (const int code = git_commit_lookup(&raw_commit, repository, &id); code < 0) {
    return Refusal(error(code));
  }
  const library::Commit commit(raw_commit);
  return tree_blob(repository, commit.get(), parts);
}

}  // namespace

// Splits the path, finds the blob's id in the place the revision names, then copies the start of
// its content. The path is checked first, so a malformed one is refused without touching the
// repository.
PreviewResult Reader::preview(const PreviewRevision& revision, std::string_view path,
                              bool backslash_separators, std::size_t limit) const {
  auto parts = components(path, backslash_separators);
  if (!parts) return Refusal(parts.error());

  BlobLookup blob_id = std::nullopt;
  switch (revision.kind) {
    case PreviewRevision::Kind::Index:
      blob_id = index_blob(repository_.get(), joined(*parts));
      break;
    case PreviewRevision::Kind::Head:
      blob_id = head_blob(repository_.get(), *parts);
      break;
    case PreviewRevision::Kind::Commit:
      blob_id = commit_blob(repository_.get(), revision.commit_id, *parts);
      break;
  }
  // Two layers are unwrapped in turn: the outer one holds a refusal, which is passed on, and the
  // inner one is empty when the file does not exist at the revision.
  if (!blob_id) return Refusal(blob_id.error());
  if (!*blob_id) return std::nullopt;

  git_blob* raw_blob = nullptr;
  if (const int code = git_blob_lookup(&raw_blob, repository_.get(), &**blob_id); code < 0) {
    return Refusal(error(code));
  }
  const library::Blob blob(raw_blob);
  // The limit bounds the copy, not the read, since the library loads the blob whole. With a limit
  // of 4, a 10-byte blob gives 4 bytes and a 3-byte blob gives 3. These are the stored bytes
  // without checkout filters such as line-ending conversion, and the cut can fall inside a
  // multi-byte character.
  const auto size = static_cast<std::size_t>(git_blob_rawsize(blob.get()));
  const auto* content = static_cast<const char*>(git_blob_rawcontent(blob.get()));
  return std::string(content, std::min(size, limit));
}

}  // namespace quorvanta::read_only_blobs
