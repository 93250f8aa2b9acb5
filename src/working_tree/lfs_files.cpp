/*
 * Compares pointer texts instead of file content to work out line counts and diffs for files under
 * the filter driver. Paths narrow in steps: check-attr picks those with the driver, ls-files gives
 * their blob ids, and cat-file reads the blobs small enough to be pointers. The status and diff
 * functions then set that index pointer against the one cleaned_pointer makes from the
 * working-tree file. Line counts and hunks come from the same edit script, so they agree. A failed
 * Git run is passed up as an error, while an unreadable working-tree file leaves Git's own answer
 * standing.
 */
#include "working_tree/lfs_files.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "support/decimal.hpp"
#include "support/nul_separated.hpp"
#include "support/text_lines.hpp"
#include "working_tree/lfs_pointer.hpp"
#include "working_tree/path_command.hpp"

namespace quorvanta::working_tree::lfs {
namespace {

namespace fs = std::filesystem;
using status::WorkingTreeEntry;

// A run that gives no output object passes its own error on; one that ends with a failing status
// becomes git_failed with both output streams as its text. Callers can parse what is returned as
// the output of a successful run.
std::expected<std::string, RepositoryError> stdin_read(const fs::path& repository,
                                                       const std::vector<std::string>& arguments,
                                                       const std::string& input) {
  auto output = git_command::output_with_stdin(repository, arguments, input);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return std::move(output->stdout_bytes);
}

// `path` → the object id of its stage-0 entry, for files and executables.
std::expected<std::map<std::string, std::string, std::less<>>, RepositoryError> index_blobs(
    const fs::path& repository, const std::vector<std::string>& paths) {
  std::map<std::string, std::string, std::less<>> blobs;
  std::size_t next = 0;
  while (next < paths.size()) {
    std::vector<std::string> arguments{"ls-files", "--stage", "-z", "--"};
    std::size_t bytes = 0;
    // Testing bytes == 0 lets a batch take its first path whatever its length, so the outer loop
    // always advances. The limit is checked before adding, so a batch may pass it by one path:
    // with a limit of 100 and arguments costing 60, two go in.
    while (next < paths.size() && (bytes == 0 || bytes < git::kCommandLinePathspecBytes)) {
      arguments.push_back(git::literal_pathspec(paths[next]));
      bytes += arguments.back().size() + 1;
      ++next;
    }
    auto listing = git_command::run_stdout_bytes(repository, arguments);
    if (!listing) return std::unexpected(std::move(listing.error()));
    // "<mode> <id> <stage>\t<path>"
    for (const auto& record : support::nul_separated(*listing)) {
      const auto tab = record.find('\t');
      if (tab == std::string::npos) continue;
      const std::string_view fields(record.data(), tab);
      const auto first = fields.find(' ');
      const auto last = fields.rfind(' ');
      if (first == std::string_view::npos || first == last) continue;
      const auto mode = fields.substr(0, first);
      // Symbolic links (120000) and submodules (160000) are not filtered, and stages 1 to 3 are
      // the sides of a conflict, so none of them gets an id here.
      if ((mode != "100644" && mode != "100755") || fields.substr(last + 1) != "0") continue;
      blobs.insert_or_assign(record.substr(tab + 1), std::string(fields.substr(first + 1, last - first - 1)));
    }
  }
  return blobs;
}

// The blobs among `ids` small enough to be pointers, with their content.
std::expected<std::unordered_map<std::string, std::string>, RepositoryError> small_blobs(
    const fs::path& repository, const std::vector<std::string>& ids) {
  std::string input;
  for (const auto& id : ids) input += id + "\n";
  auto sizes = stdin_read(repository, {"cat-file", "--batch-check"}, input);
  if (!sizes) return std::unexpected(std::move(sizes.error()));
  // "<id> <type> <size>" per line, or "<id> missing".
  std::string wanted;
  std::string_view rest = *sizes;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    // A missing object's line has a single space, so first equals last and it is skipped. In "<id>
    // blob 130" the middle field is the type and the last the size.
    if (first == std::string_view::npos || first == last || line.substr(first + 1, last - first - 1) != "blob") continue;
    const auto size = support::decimal::parse_unsigned(line.substr(last + 1));
    // Sizes are checked before content is asked for, so a large file committed without the filter
    // is not loaded.
    if (size && *size <= kLargestPointer) wanted += std::string(line.substr(0, first)) + "\n";
  }
  std::unordered_map<std::string, std::string> blobs;
  if (wanted.empty()) return blobs;
  auto contents = stdin_read(repository, {"cat-file", "--batch"}, wanted);
  if (!contents) return std::unexpected(std::move(contents.error()));
  // "<id> blob <size>\n<content>\n" per object.
  std::string_view output = *contents;
  while (!output.empty()) {
    const auto end = output.find('\n');
    if (end == std::string_view::npos) break;
    const auto header = output.substr(0, end);
    output.remove_prefix(end + 1);
    const auto first = header.find(' ');
    const auto last = header.rfind(' ');
    // Such a header has no content after it, so the next header starts right here.
    if (first == std::string_view::npos || first == last) continue;  // "<id> missing"
    const auto size = support::decimal::parse_unsigned(header.substr(last + 1));
    // Content is cut by its size, since it holds newlines itself; the extra byte is the newline
    // Git adds after it. Output too short for both ends the loop with the blobs read so far.
    if (!size || *size + 1 > output.size()) break;
    blobs.emplace(std::string(header.substr(0, first)), std::string(output.substr(0, *size)));
    output.remove_prefix(*size + 1);
  }
  return blobs;
}

enum class Edit { Keep, Delete, Add };

// A shortest edit script of two short line lists, each change's deletions
// before its additions, as Git writes them.
std::vector<Edit> edit_script(const std::vector<std::string_view>& old_lines,
                              const std::vector<std::string_view>& new_lines) {
  const auto n = old_lines.size();
  const auto m = new_lines.size();
  // common[i][j]: the longest common subsequence of the lists from i and j on.
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  // Filled backwards, as a cell needs the ones below, to the right and diagonally between. The
  // extra row and column of zeros stand for a list that is used up and keep i + 1 and j + 1 in
  // range.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = old_lines[i] == new_lines[j] ? common[i + 1][j + 1] + 1
                                                  : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<Edit> edits;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    // A tie goes to Delete, which puts deletions first. For old V, O1, S1 and new V, O2, S2 the
    // script is Keep, Delete, Delete, Add, Add; with the same S on both sides it is Keep, Delete,
    // Add, Keep.
    if (i < n && j < m && old_lines[i] == new_lines[j]) {
      edits.push_back(Edit::Keep);
      ++i, ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      edits.push_back(Edit::Delete);
      ++i;
    } else {
      edits.push_back(Edit::Add);
      ++j;
    }
  }
  return edits;
}

// Git's default function line: one that starts with a letter, "_" or "$",
// at most 80 bytes, without trailing white space.
std::optional<std::string_view> function_line(std::string_view line) {
  if (line.empty()) return std::nullopt;
  const unsigned char first = static_cast<unsigned char>(line.front());
  if (!std::isalpha(first) && first != '_' && first != '$') return std::nullopt;
  // Cutting comes before trimming, so white space left last by the cut goes too, as does the
  // line's own newline.
  line = line.substr(0, std::min<std::size_t>(line.size(), 80));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  return line;
}

// A hunk header's range, with start counted from 1. A count of 1 is left out and a count of 0
// names the line before: (1, 3) gives "1,3", (2, 1) gives "2" and (1, 0) gives "0,0".
std::string range(std::size_t start, std::size_t count) {
  std::string text = std::to_string(count == 0 ? start - 1 : start);
  if (count != 1) text += "," + std::to_string(count);
  return text;
}

// The hunks of the diff of `old_text` and `new_text` with `context` lines.
std::string hunks(std::string_view old_text, std::string_view new_text, std::size_t context) {
  const auto old_lines = support::lines_with_endings(old_text);
  const auto new_lines = support::lines_with_endings(new_text);
  const auto edits = edit_script(old_lines, new_lines);
  // Each edit's position in the old and the new list.
  std::vector<std::size_t> old_at(edits.size() + 1);
  std::vector<std::size_t> new_at(edits.size() + 1);
  // Running counts: old_at[k] old lines and new_at[k] new lines come before edit k. The element
  // past the last edit lets a hunk that reaches the end take its length by subtraction.
  for (std::size_t k = 0; k < edits.size(); ++k) {
    old_at[k + 1] = old_at[k] + (edits[k] != Edit::Add ? 1 : 0);
    new_at[k + 1] = new_at[k] + (edits[k] != Edit::Delete ? 1 : 0);
  }
  std::string text;
  std::optional<std::string_view> function;
  std::ptrdiff_t searched_down_to = -1;
  std::size_t k = 0;
  while (k < edits.size()) {
    if (edits[k] == Edit::Keep) {
      ++k;
      continue;
    }
    // A hunk: changes closer than twice the context are one.
    std::size_t last_change = k;
    // Exactly twice the context still joins: with 3 lines of context, 6 kept lines between two
    // changes make one hunk and 7 make two. Splitting above that leaves room for both contexts, so
    // hunks do not overlap.
    for (std::size_t next = k + 1; next < edits.size(); ++next) {
      if (edits[next] == Edit::Keep) continue;
      std::size_t kept = 0;
      for (std::size_t between = last_change + 1; between < next; ++between) kept += edits[between] == Edit::Keep;
      if (kept > 2 * context) break;
      last_change = next;
    }
    std::size_t begin = k;
    for (std::size_t before = 0; before < context && begin > 0 && edits[begin - 1] == Edit::Keep; ++before) --begin;
    std::size_t end = last_change + 1;
    for (std::size_t after = 0; after < context && end < edits.size() && edits[end] == Edit::Keep; ++after) ++end;
    // The function line: the nearest one above the hunk in the old text,
    // searched back to the previous hunk's start, else the previous one's.
    const auto start = static_cast<std::ptrdiff_t>(old_at[begin]);
    for (std::ptrdiff_t line = start - 1; line > searched_down_to && line >= 0; --line) {
      if (const auto found = function_line(old_lines[static_cast<std::size_t>(line)])) {
        function = found;
        break;
      }
    }
    searched_down_to = start - 1;
    // Positions count from 0, hence the + 1. A three-line pointer against an empty old text gives
    // "@@ -0,0 +1,3 @@".
    text += fmt::format("@@ -{} +{} @@", range(old_at[begin] + 1, old_at[end] - old_at[begin]),
                        range(new_at[begin] + 1, new_at[end] - new_at[begin]));
    if (function) text += " " + std::string(*function);
    text += "\n";
    for (std::size_t at = begin; at < end; ++at) {
      switch (edits[at]) {
        case Edit::Keep: text += " " + std::string(old_lines[old_at[at]]); break;
        case Edit::Delete: text += "-" + std::string(old_lines[old_at[at]]); break;
        case Edit::Add: text += "+" + std::string(new_lines[new_at[at]]); break;
      }
    }
    k = end;
  }
  return text;
}

// Git's object id of a blob holding `content`, in the object format whose
// ids are `digits` long.
std::string blob_id(std::string_view content, std::size_t digits) {
  // Git hashes the type, the decimal size and a NUL ahead of the content: for 130 bytes, "blob
  // 130", NUL, then the bytes.
  const std::string header = fmt::format("blob {}", content.size());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, digits == 64 ? EVP_sha256() : EVP_sha1(), nullptr);
  EVP_DigestUpdate(context, header.data(), header.size() + 1);  // its NUL too
  EVP_DigestUpdate(context, content.data(), content.size());
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  std::string id;
  for (unsigned int at = 0; at < length; ++at) id += fmt::format("{:02x}", digest[at]);
  return id;
}

// Comparisons add as 0 or 1. Pointers that differ in oid and size give 2 added and 2 deleted.
std::pair<std::uint32_t, std::uint32_t> changed_lines(std::string_view old_text, std::string_view new_text) {
  std::uint32_t added = 0;
  std::uint32_t deleted = 0;
  for (const auto edit : edit_script(support::lines_with_endings(old_text), support::lines_with_endings(new_text))) {
    added += edit == Edit::Add;
    deleted += edit == Edit::Delete;
  }
  return {added, deleted};
}

// Narrower than the test in pointer_sides: the status letter must be "M", so a deleted or
// type-changed file stays as Git reported it.
bool compared_with_worktree(const WorkingTreeEntry& entry) {
  return entry.unstaged && !entry.untracked && !entry.conflicted && !entry.submodule &&
         entry.worktree_status == "M";
}

}  // namespace

// program_started is asked first, so the automatic settings are not looked up for a run the
// program did not start itself.
bool judged_by_pointer(const fs::path& repository) {
  return git_command::program_started() &&
         git_command::automatic_run_settings(repository).replaced.clean.contains(kDriver);
}

std::expected<std::vector<std::string>, RepositoryError> lfs_attributed(
    const fs::path& repository, const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  if (paths.empty()) return found;
  std::string input;
  for (const auto& path : paths) {
    // A NUL ends each path, matching -z, so a name with a newline stays one path.
    input += path;
    input.push_back('\0');
  }
  auto listing = stdin_read(repository, {"check-attr", "-z", "--stdin", "filter"}, input);
  if (!listing) return std::unexpected(std::move(listing.error()));
  // "<path> NUL filter NUL <value> NUL" per path.
  const auto fields = support::nul_separated(*listing);
  // Fields come in threes, and the bound drops an incomplete last group instead of reading past
  // the end. A path without the attribute is listed too, as "unspecified", and fails the test.
  for (std::size_t at = 0; at + 2 < fields.size(); at += 3) {
    if (fields[at + 2] == kDriver) found.push_back(fields[at]);
  }
  return found;
}

// The attribute alone does not make a file tracked here: its index blob must also parse as a
// pointer. Each step takes the result of the one before, and a path dropped on the way is simply
// absent from the map.
std::expected<TrackedFiles, RepositoryError> tracked_lfs_files(const fs::path& repository,
                                                               const std::vector<std::string>& paths) {
  TrackedFiles files;
  auto attributed = lfs_attributed(repository, paths);
  if (!attributed) return std::unexpected(std::move(attributed.error()));
  if (attributed->empty()) return files;
  auto blobs = index_blobs(repository, *attributed);
  if (!blobs) return std::unexpected(std::move(blobs.error()));
  std::vector<std::string> ids;
  for (const auto& [path, id] : *blobs) ids.push_back(id);
  auto contents = small_blobs(repository, ids);
  if (!contents) return std::unexpected(std::move(contents.error()));
  for (const auto& [path, id] : *blobs) {
    const auto content = contents->find(id);
    // An id is absent when its blob is too large for a pointer or Git does not have the object.
    if (content == contents->end() || !parse_pointer(content->second)) continue;
    files.emplace(path, TrackedFile{id, content->second});
  }
  return files;
}

// Paths are gathered first so that Git is asked about them together, not entry by entry; a second
// pass then reads the working-tree files and corrects the entries in place.
std::expected<std::vector<std::string>, RepositoryError> judge_status_entries(
    const fs::path& repository, const std::optional<fs::path>& worktree,
    std::vector<WorkingTreeEntry>& entries) {
  std::vector<std::string> judged;
  if (!worktree) return judged;
  std::vector<std::string> tracked;
  std::vector<std::string> untracked;
  for (const auto& entry : entries) {
    if (compared_with_worktree(entry)) tracked.push_back(entry.path);
    if (entry.untracked) untracked.push_back(entry.path);
  }
  if ((tracked.empty() && untracked.empty()) || !judged_by_pointer(repository)) return judged;
  auto files = tracked_lfs_files(repository, tracked);
  if (!files) return std::unexpected(std::move(files.error()));
  auto new_files = lfs_attributed(repository, untracked);
  if (!new_files) return std::unexpected(std::move(new_files.error()));
  std::ranges::sort(*new_files);

  // Returning true drops the entry. Its path is put in judged before that, so judged can name
  // paths that are no longer in entries.
  std::erase_if(entries, [&](WorkingTreeEntry& entry) {
    if (entry.untracked) {
      if (!std::ranges::binary_search(*new_files, entry.path)) return false;
      const auto pointer = cleaned_pointer(*worktree / entry.path);
      // A file that has vanished or cannot be read keeps its entry as Git reported it and is not
      // listed as judged.
      if (!pointer) return false;
      judged.push_back(entry.path);
      // There is no old side, so the three lines of the pointer count as 3 added and 0 deleted.
      entry.unstaged_additions = changed_lines("", *pointer).first;
      entry.unstaged_deletions = 0;
      return false;
    }
    const auto file = files->find(entry.path);
    // The lookup goes by path alone, so the state is tested again to leave another entry of the
    // same path untouched.
    if (file == files->end() || !compared_with_worktree(entry)) return false;
    const auto pointer = cleaned_pointer(*worktree / entry.path);
    if (!pointer) return false;
    judged.push_back(entry.path);
    // A working-tree file that still holds the pointer text itself comes back from cleaned_pointer
    // as it is, so it too can count as unchanged.
    if (*pointer != file->second.pointer) {
      std::tie(entry.unstaged_additions, entry.unstaged_deletions) = changed_lines(file->second.pointer, *pointer);
      return false;
    }
    // Git LFS's clean gives the pointer the index holds: no change.
    entry.unstaged = false;
    entry.worktree_status.reset();
    entry.unstaged_additions.reset();
    entry.unstaged_deletions.reset();
    // An entry with a staged change still has something to show; without one it goes.
    return !entry.staged;
  });
  return judged;
}

// No value means the file is not judged by its pointer, and a caller can keep Git's own diff; an
// error means that asking Git failed.
std::expected<std::optional<PointerSides>, RepositoryError> pointer_sides(
    const fs::path& repository, const std::optional<fs::path>& worktree, const WorkingTreeEntry& entry) {
  // Any unstaged change of a tracked file: the early diff of a selection
  // knows no status letter yet. A file that is not regular reads as no
  // pointer below.
  const bool tracked = entry.unstaged && !entry.untracked && !entry.conflicted && !entry.submodule;
  if (!worktree || !(entry.untracked || tracked) || !judged_by_pointer(repository)) {
    return std::nullopt;
  }
  PointerSides sides;
  if (entry.untracked) {
    auto attributed = lfs_attributed(repository, {entry.path});
    if (!attributed) return std::unexpected(std::move(attributed.error()));
    // An untracked file has no index blob to check, so the attribute decides and old_pointer stays
    // empty.
    if (attributed->empty()) return std::nullopt;
  } else {
    auto files = tracked_lfs_files(repository, {entry.path});
    if (!files) return std::unexpected(std::move(files.error()));
    const auto file = files->find(entry.path);
    if (file == files->end()) return std::nullopt;
    sides.old_pointer = file->second.pointer;
  }
  auto pointer = cleaned_pointer(*worktree / entry.path);
  // The reason is dropped: a deleted file, a symbolic link or a directory has no new side to
  // compare.
  if (!pointer) return std::nullopt;
  sides.new_pointer = std::move(*pointer);
  return sides;
}

std::string pointer_patch(std::string_view git_diff, const PointerSides& sides, std::uint32_t context) {
  const std::string_view old_pointer = sides.old_pointer ? std::string_view(*sides.old_pointer) : "";
  if (old_pointer == sides.new_pointer) return {};
  // Git's header up to its first line about the content, with the new side's
  // id now the pointer's.
  std::string header;
  std::string old_name = "/dev/null";
  std::string new_name;
  // Stopping at the first content line works for text and binary diffs alike; other header lines,
  // such as modes, pass through unchanged.
  for (const auto line : support::lines_with_endings(git_diff)) {
    if (line.starts_with("--- ") || line.starts_with("+++ ") || line.starts_with("@@") ||
        line.starts_with("Binary files ") || line.starts_with("GIT binary patch")) {
      break;
    }
    std::string kept(line);
    constexpr std::string_view kDiff = "diff --git ";
    constexpr std::string_view kIndex = "index ";
    if (line.starts_with(kDiff)) {
      // "diff --git <a/path> <b/path>", both the same path, quoted alike.
      auto names = line.substr(kDiff.size());
      if (names.ends_with('\n')) names.remove_suffix(1);
      // Both names have the same length around one space, so the middle is found even when the
      // path holds spaces. "a/x.bin b/x.bin" has 15 characters and half is 7: the first name is
      // characters 0 to 6 and the second starts at 8.
      const auto half = names.size() / 2;
      if (sides.old_pointer) old_name = std::string(names.substr(0, half));
      new_name = std::string(names.substr(half + 1));
    } else if (line.starts_with(kIndex)) {
      // In "index 1234567..89abcde 100644" the old id and the mode stay, and the 7 digits after
      // the dots give way to the first 7 of the pointer's blob id. The old id already names the
      // blob in the index.
      const auto dots = line.find("..");
      if (dots != std::string_view::npos) {
        const auto end = line.find_first_of(" \n", dots + 2);
        const auto digits = std::min(end, line.size()) - (dots + 2);
        const auto full_length = sides.old_pointer && digits == 64 ? 64 : 40;
        kept = std::string(line.substr(0, dots + 2)) +
               blob_id(sides.new_pointer, full_length).substr(0, digits) +
               std::string(line.substr(std::min(end, line.size())));
      }
    }
    header += kept;
  }
  // The name lines are written anew because a binary diff has none to copy.
  return header + "--- " + old_name + "\n+++ " + new_name + "\n" +
         hunks(old_pointer, sides.new_pointer, context);
}

}  // namespace quorvanta::working_tree::lfs
