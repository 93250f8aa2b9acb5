/*
 * Reads pages of history in process through libgit2 and refuses, with an error, repositories and
 * commits whose output could differ from that of the git command. open() checks configuration and
 * repository state once. read_slice() then finds the commit ids, by following parents or by
 * running `git rev-list`, turns each commit into a NUL-separated record and has parse_commits()
 * read them all. commit_stats() makes further checks of its own, on diff settings and attributes,
 * before it counts lines. Errors pass up unchanged, and a slice is returned whole or not at all.
 */
#include "history/library_history.hpp"

#include <algorithm>
#include <limits>

#include "git_command/git_command.hpp"
#include "history/commit_parsing.hpp"
#include "history/indexed_folders.hpp"
#include "history/library_line_counts.hpp"
#include "support/bounded_memo.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history::library {
namespace {

namespace gl = git_library;
using repository::RepositoryError;
using Refusal = std::unexpected<RepositoryError>;
template <typename T>
using Result = std::expected<T, RepositoryError>;

// Folds ASCII letters only, independent of the locale: 'U' is 85 and becomes 117, 'u'. Texts of
// different length are never equal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// Goes through the entries of all configuration levels, and a single unsupported one is enough to
// refuse. The names compared are in lower case, as the library normalizes section and key:
// `i18n.commitEncoding` arrives as `i18n.commitencoding`.
Result<void> check_open_configuration(git_config* config) {
  git_config_iterator* raw = nullptr;
  if (const int code = git_config_iterator_new(&raw, config); code < 0) return Refusal(error(code));
  const gl::ConfigIterator iterator(raw);
  const auto refuse = [] { return Refusal(error("Custom history formatting/configuration requires CLI")); };
  for (;;) {
    git_config_entry* entry = nullptr;
    const int code = git_config_next(&entry, iterator.get());
    if (code == GIT_ITEROVER) return {};
    if (code < 0) return Refusal(error(code));
    const std::string_view name = entry->name ? entry->name : "";
    if (name == "i18n.commitencoding" || name == "i18n.logoutputencoding") {
      const std::string_view value = entry->value ? entry->value : "";
      // A key written without a value has a null value here and is refused, as is any encoding but
      // UTF-8. The two encoding keys must be tested before the general `i18n.` prefix below, which
      // would refuse them even when set to UTF-8.
      if (entry->value == nullptr || !(ascii_iequals(value, "utf-8") || ascii_iequals(value, "utf8"))) {
        return refuse();
      }
    } else if (name.starts_with("i18n.") || name.starts_with("mailmap.") ||
               name.starts_with("notes.") || name == "log.mailmap" || name == "core.notesref" ||
               name == "log.showsignature" || name == "extensions.worktreeconfig") {
      return refuse();
    }
  }
}

// Git's subject joins the lines of the first paragraph and trims them; only
// messages where that changes nothing are read here.
bool canonical_message(std::string_view message) {
  // A NUL would break the record format of commit_record(), and leading blank lines are something
  // Git skips before it looks for the subject.
  if (message.find('\0') != std::string_view::npos || message.find('\r') != std::string_view::npos ||
      message.starts_with('\n')) {
    return false;
  }
  // Trailing newlines go first, so any newline found afterwards has more text behind it. An empty
  // message passes with an empty subject.
  std::string_view text = message;
  while (text.ends_with('\n')) text.remove_suffix(1);
  const auto line_end = text.find('\n');
  const auto subject = text.substr(0, line_end);
  if (support::utf8::trim(subject) != subject) return false;
  if (line_end != std::string_view::npos) {
    // The second line must be blank. In "Fix\n\nBody" the first newline is at 3 and position 4
    // holds another, so it passes; in "Fix\nmore" position 4 holds 'm', and Git would show the
    // subject "Fix more".
    return line_end + 1 < text.size() && text[line_end + 1] == '\n';
  }
  return true;
}

Result<gl::Commit> lookup_commit(git_repository* repository, const git_oid& id) {
  git_commit* raw = nullptr;
  if (const int code = git_commit_lookup(&raw, repository, &id); code < 0) return Refusal(error(code));
  return gl::Commit(raw);
}

Result<std::string> commit_record(git_repository* repository, const git_oid& id) {
  auto commit = lookup_commit(repository, id);
  if (!commit) return Refusal(std::move(commit.error()));
  // Any encoding header refuses the commit, even one that names UTF-8.
  if (git_commit_message_encoding(commit->get()) != nullptr) {
    return Refusal(error("Encoded commit messages require CLI"));
  }
  const char* raw_message = git_commit_message_raw(commit->get());
  const std::string_view message = raw_message ? raw_message : "";
  if (!support::utf8::is_valid(message)) return Refusal(error("invalid UTF-8 in commit message"));
  if (!canonical_message(message)) return Refusal(error("Noncanonical message formatting requires CLI"));

  // The author and the views of name, email and message point into the commit object, so `commit`
  // has to live until the record is built.
  const git_signature* author = git_commit_author(commit->get());
  const std::string_view name = author->name ? author->name : "";
  const std::string_view email = author->email ? author->email : "";
  if (!support::utf8::is_valid(name) || !support::utf8::is_valid(email)) {
    return Refusal(error("invalid UTF-8 in commit author"));
  }
  std::string parents;
  // A commit without parents gets an empty field, a merge its parent ids separated by single
  // spaces.
  for (unsigned index = 0; index < git_commit_parentcount(commit->get()); ++index) {
    if (index > 0) parents.push_back(' ');
    parents += gl::hex(*git_commit_parent_id(commit->get(), index));
  }
  // Only the subject is cut: for "Fix\n\nBody\n" it is "Fix", while the message field keeps the
  // full text with its last newline. canonical_message() has made sure that the first line alone
  // is the subject.
  std::string_view subject = message;
  while (subject.ends_with('\n')) subject.remove_suffix(1);
  subject = subject.substr(0, subject.find('\n'));

  const std::string id_text = gl::hex(id);
  const std::string time_text = std::to_string(author->when.time);
  std::string record;
  // Seven fields, each ended by a NUL, in the order parse_commits() has to read them. Empty fields
  // keep their NUL, and a NUL inside a field would shift the ones after it, hence the check.
  for (const std::string_view field :
       {std::string_view(id_text), std::string_view(parents), name, email,
        std::string_view(time_text), subject, message}) {
    if (field.find('\0') != std::string_view::npos) {
      return Refusal(error("Unsupported history field encoding"));
    }
    record += field;
    record.push_back('\0');
  }
  return record;
}

// The first-parent chain from `tip` within the slice, or none when a merge
// lies within it.
Result<std::optional<std::vector<git_oid>>> linear_ids(git_repository* repository, git_oid tip,
                                                       std::uint64_t offset, std::uint64_t count) {
  // The sum is capped instead of wrapping: offset 10 with the largest possible count ends at the
  // maximum, not at 9.
  const std::uint64_t end =
      offset > std::numeric_limits<std::uint64_t>::max() - count ? std::numeric_limits<std::uint64_t>::max()
                                                                 : offset + count;
  std::vector<git_oid> ids;
  git_oid current = tip;
  // The walk starts at the tip whatever the offset is. With offset 100 and count 50, positions 0
  // to 99 are read but not kept and 100 to 149 are kept, so the cost grows with the depth of the
  // page.
  for (std::uint64_t position = 0; position < end; ++position) {
    auto commit = lookup_commit(repository, current);
    if (!commit) return Refusal(std::move(commit.error()));
    const unsigned parents = git_commit_parentcount(commit->get());
    // A merge above the offset counts too, since from there on the first parents alone no longer
    // give the history. The empty optional sends read_slice() to the date-ordered walk, unlike an
    // empty list, which means that the slice lies past the last commit.
    if (parents > 1) return std::optional<std::vector<git_oid>>();
    if (position >= offset) ids.push_back(current);
    if (parents == 0) break;
    current = *git_commit_parent_id(commit->get(), 0);
  }
  return std::optional(std::move(ids));
}

Result<void> check_roots_at(git_repository* repository, const std::vector<HistoryRoot>& roots,
                            const git_oid& target) {
  // The targets were read earlier by the caller, so each name is looked up again to see that it
  // still leads to the same commit. A name that no longer exists fails here too.
  for (const auto& root : roots) {
    git_reference* raw = nullptr;
    if (const int code = git_reference_lookup(&raw, repository, root.full_name.c_str()); code < 0) {
      return Refusal(error(code));
    }
    const gl::Reference reference(raw);
    git_reference* direct_raw = nullptr;
    // Follows symbolic references such as HEAD to one that holds an object id.
    if (const int code = git_reference_resolve(&direct_raw, reference.get()); code < 0) {
      return Refusal(error(code));
    }
    const gl::Reference direct(direct_raw);
    const git_oid* direct_target = git_reference_target(direct.get());
    // A branch usually matches here. An annotated tag holds the id of the tag object instead, so
    // it is peeled to its commit below before it is compared.
    if (direct_target != nullptr && git_oid_equal(direct_target, &target)) continue;
    git_object* peeled_raw = nullptr;
    if (const int code = git_reference_peel(&peeled_raw, direct.get(), GIT_OBJECT_COMMIT); code < 0) {
      return Refusal(error(code));
    }
    const gl::Object peeled(peeled_raw);
    if (!git_oid_equal(git_object_id(peeled.get()), &target)) {
      return Refusal(error("History roots changed during the read"));
    }
  }
  return {};
}

// The commits of a slice in date order depend only on the roots' targets,
// so a page asked for again (a refresh, a second window) is not walked again.
// A slice's key names every root, so the bytes bound it as well as the count.
constexpr std::size_t kKeptSlices = 256;
constexpr std::size_t kKeptSliceBytes = 8u << 20;

support::BoundedMemo<std::vector<git_oid>>& kept_slices() {
  static support::BoundedMemo<std::vector<git_oid>> memo(kKeptSlices, kKeptSliceBytes);
  return memo;
}

// Holds names as well as targets, so a branch that moves gets a new key and the slice kept for its
// old target is not found for it. The control characters used as separators cannot occur in a
// reference name.
std::string slice_key(const std::filesystem::path& path, const std::vector<HistoryRoot>& roots,
                      std::uint64_t offset, std::uint64_t count) {
  std::string key = support::utf8::path_text(path);
  for (const auto& root : roots) {
    key += '\0' + root.full_name + '\x1f' + root.target;
  }
  return key + '\0' + std::to_string(offset) + '\0' + std::to_string(count);
}

Result<std::vector<git_oid>> date_ordered_ids(const std::filesystem::path& path,
                                              const std::vector<HistoryRoot>& roots,
                                              std::uint64_t offset, std::uint64_t count) {
  const auto key = slice_key(path, roots, offset, count);
  // A kept slice is returned without starting git.
  if (auto kept = kept_slices().find(key)) return std::move(*kept);
  std::vector<std::string> arguments = {"rev-list", "--date-order", "--skip=" + std::to_string(offset),
                                        "--max-count=" + std::to_string(count)};
  for (const auto& root : roots) {
    // A name that looks like an option would be taken by rev-list as one, so it is refused before
    // the command runs.
    if (auto refusal = support::revision_text::option_like_revision(root.full_name)) {
      return Refusal(RepositoryError::refused(std::move(*refusal)));
    }
    arguments.push_back(root.full_name);
  }
  // Ends the revisions, so a name that also matches a file in the work tree is not ambiguous to
  // git.
  arguments.emplace_back("--");
  auto output = git_command::output_with_env(path, arguments, {});
  if (!output) return Refusal(std::move(output.error()));
  if (auto checked = ensure_git_success(*output); !checked) return Refusal(checked.error());
  auto ids = LibraryReader::ordered_ids(output->stdout_bytes);
  // Only a list that was read in full is kept; after a failure the next request runs the command
  // again.
  if (ids) kept_slices().keep(key, *ids);
  return ids;
}

// Attributes anywhere outside the history could change how Git counts lines.
// Whether the index holds a `.gitattributes` anywhere. With a work tree the
// index's tree is the one the line-count key keeps by the index's stat data,
// so a page does not read a large index a second time.
Result<bool> indexed_attributes(git_repository* repository, const std::filesystem::path& path) {
  // indexed_tree() needs a work tree, so a bare repository takes the other way, through the
  // library's own index.
  if (const auto worktree = gl::worktree_directory(repository)) {
    auto tree = indexed_tree(RepositoryLayout{path, gl::git_directory(repository),
                                              gl::common_directory(repository), *worktree});
    if (!tree) return Refusal(std::move(tree.error()));
    return !tree->attribute_entries.empty();
  }
  git_index* raw = nullptr;
  if (const int code = git_repository_index(&raw, repository); code < 0) return Refusal(error(code));
  const gl::Index index(raw);
  for (std::size_t position = 0; position < git_index_entrycount(index.get()); ++position) {
    const std::string_view entry = git_index_get_byindex(index.get(), position)->path;
    // Only the last part of the path counts: in "src/.gitattributes" the slash is at 3 and the
    // name starts at 4, while "my.gitattributes" does not match. Without a slash the whole entry
    // is the name.
    const auto slash = entry.rfind('/');
    if (entry.substr(slash == std::string_view::npos ? 0 : slash + 1) == ".gitattributes") return true;
  }
  return false;
}

// Asked by commit_stats() and not by open(), so a repository with such settings can still have its
// commits read; only the totals are refused.
Result<void> check_stats_setting(git_repository* repository, const std::filesystem::path& path) {
  auto config = gl::configuration(repository);
  if (!config) return Refusal(std::move(config.error()));
  auto checked = gl::for_each_config_name(config->get(), [](std::string_view name) -> Result<void> {
    // One dot means a plain setting such as `diff.renames`, which is refused. `diff.png.textconv`
    // has two dots and passes: it belongs to a named driver, which Git applies only to paths that
    // an attribute assigns to it.
    if ((name.starts_with("diff.") && std::ranges::count(name, '.') == 1) ||
        name == "core.attributesfile" || name == "core.bigfilethreshold") {
      return Refusal(error("Custom diff configuration requires CLI history totals"));
    }
    return {};
  });
  if (!checked) return checked;
  // In a linked work tree the git directory and the common directory differ, so both are looked
  // at; otherwise the two checks see the same file. The system-wide and the user's own attributes
  // files count as well.
  if (gl::entry_exists(gl::git_directory(repository) / "info" / "attributes") ||
      gl::entry_exists(gl::common_directory(repository) / "info" / "attributes") ||
      gl::entry_exists("/etc/gitattributes") || gl::global_attributes_file_exists()) {
    return Refusal(error("Custom attributes require CLI history totals"));
  }
  auto indexed = indexed_attributes(repository, path);
  if (!indexed) return Refusal(std::move(indexed.error()));
  if (*indexed) return Refusal(error("Indexed attributes require CLI history totals"));
  return {};
}

}  // namespace

repository::RepositoryError error(std::string reason) { return gl::refusal(std::move(reason)); }

repository::RepositoryError error(int library_code) { return gl::library_failure(library_code); }

std::expected<std::unique_ptr<LibraryReader>, RepositoryError> LibraryReader::open(
    const std::filesystem::path& path) {
  auto repository = gl::open_for_reading(path);
  if (!repository) return Refusal(std::move(repository.error()));
  auto config = gl::configuration(repository->get());
  if (!config) return Refusal(std::move(config.error()));
  if (auto checked = check_open_configuration(config->get()); !checked) return Refusal(checked.error());
  if (auto checked = gl::require_sha1(config->get(), "Unsupported object format"); !checked) {
    return Refusal(checked.error());
  }
  // Linked work trees share the common directory, and the shallow and grafts files are kept there
  // rather than in the git directory of one work tree.
  const auto common = gl::common_directory(repository->get());
  auto replaced = gl::has_replacement_references(repository->get());
  if (!replaced) return Refusal(std::move(replaced.error()));
  // Each of these makes Git show other parents or contents than the commit objects themselves
  // hold, which would change both the order and the parents of the commits on a page.
  if (gl::entry_exists(common / "shallow") || gl::entry_exists(common / "info" / "grafts") || *replaced) {
    return Refusal(error("Shallow/grafted/replaced history requires CLI"));
  }
  return std::unique_ptr<LibraryReader>(new LibraryReader(path, std::move(*repository)));
}

// Takes one full id per line, with or without a newline after the last one. Empty output gives an
// empty list, while a blank line is refused for its length.
std::expected<std::vector<git_oid>, RepositoryError> LibraryReader::ordered_ids(std::string_view output) {
  if (!support::utf8::is_valid(output)) return Refusal(error("rev-list output is not valid UTF-8"));
  std::vector<git_oid> ids;
  while (!output.empty()) {
    const auto end = output.find('\n');
    auto line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The length is checked first because the parser also accepts shorter text and fills the rest
    // of the id with zeros.
    if (line.size() != GIT_OID_HEXSZ) return Refusal(error("Unexpected history object ID"));
    git_oid id;
    if (const int code = git_oid_fromstrn(&id, line.data(), line.size()); code < 0) {
      return Refusal(error(code));
    }
    ids.push_back(id);
  }
  return ids;
}

std::expected<Reader::Slice, RepositoryError> LibraryReader::read_slice(
    const std::vector<HistoryRoot>& roots, std::uint64_t offset, std::uint64_t count,
    const ReferenceLabelMap& labels) {
  git_repository* repository = repository_.get();
  Slice slice;
  slice.order_backend = "libgit2_linear";
  // Without roots there is nothing to walk, and rev-list would fail for want of a revision.
  if (roots.empty()) return slice;

  std::optional<std::vector<git_oid>> ids;
  // Only when the roots share one commit can a single chain of parents be the whole history; with
  // several targets the commits must be merged by date.
  const bool one_target = std::ranges::all_of(
      roots, [&](const HistoryRoot& root) { return root.target == roots.front().target; });
  if (one_target) {
    git_oid tip;
    const auto& text = roots.front().target;
    // The targets are text from the caller, so one that does not parse as an id ends the read
    // here.
    if (const int code = git_oid_fromstrn(&tip, text.data(), text.size()); code < 0) {
      return Refusal(error(code));
    }
    if (auto checked = check_roots_at(repository, roots, tip); !checked) return Refusal(checked.error());
    auto linear = linear_ids(repository, tip, offset, count);
    if (!linear) return Refusal(std::move(linear.error()));
    ids = std::move(*linear);
  }
  // Reached with no ids either because the roots differ or because linear_ids() met a merge. An
  // empty list from a page past the end is a valid answer and does not start git.
  if (!ids) {
    auto ordered = date_ordered_ids(path_, roots, offset, count);
    if (!ordered) return Refusal(std::move(ordered.error()));
    ids = std::move(*ordered);
    slice.order_backend = "git_date_order";
  }

  std::string records;
  // The records are joined in id order, which becomes the order of the page. One commit that
  // cannot be read here refuses the whole slice, so a page never mixes two ways of reading.
  for (const auto& id : *ids) {
    auto record = commit_record(repository, id);
    if (!record) return Refusal(std::move(record.error()));
    records += *record;
  }
  // No ids, no records: the slice stays empty but still names the way its order was found.
  if (records.empty()) return slice;
  auto commits = parse_commits(records, labels);
  if (!commits) return Refusal(std::move(commits.error()));
  slice.commits = std::move(*commits);
  return slice;
}

std::expected<std::vector<std::optional<LineCounts>>, RepositoryError> LibraryReader::commit_stats(
    std::span<const CommitSummary> commits, const CountedPath& counted_path) {
  // Checked on each call, since configuration, attributes files and index can change while the
  // reader stays open.
  if (auto checked = check_stats_setting(repository_.get(), path_); !checked) return Refusal(checked.error());
  // A libgit2 built without thread support is read from this thread only.
  const bool threads = (git_libgit2_features() & GIT_FEATURE_THREADS) != 0;
  return count_lines(repository_.get(), path_, commits,
                     threads ? count_workers(commits.size(), usable_cores()) : 1, counted_path);
}

// Hands the reader out through its base type, so callers do not depend on the library; a refusal
// from open() is passed on as it is.
std::expected<std::unique_ptr<Reader>, RepositoryError> open_reader(const std::filesystem::path& repository) {
  auto reader = LibraryReader::open(repository);
  if (!reader) return Refusal(std::move(reader.error()));
  return std::unique_ptr<Reader>(std::move(*reader));
}

}  // namespace quorvanta::history::library
