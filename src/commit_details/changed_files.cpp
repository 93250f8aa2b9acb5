/*
 * Turns Git's NUL-separated raw change list and the numstat records behind it into one list of
 * changed files, and writes such files as JSON. The combined output is first split where the raw
 * records end, each half is parsed on its own, and the two are joined by path. One malformed
 * record fails the whole parse, so a caller gets either the full list or an error. The functions
 * share no state.
 */
#include "commit_details/changed_files.hpp"

#include <utility>

#include "commit_details/text_fields.hpp"
#include "support/base64.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::files {
namespace {

constexpr std::string_view kUnexpectedRaw = "unexpected changed-file output";
constexpr std::string_view kMissingPath = "missing changed-file path";
constexpr std::string_view kUnexpectedStatistics = "unexpected diff statistics output";
constexpr std::string_view kInvalidStatistics = "invalid diff statistics output";
// The mode Git gives a submodule entry; modes stay text here and are compared as text.
constexpr std::string_view kSubmoduleMode = "160000";

RepositoryError failure(std::string_view text) {
  return RepositoryError::git_failed(std::string(text));
}

// Text after the last NUL is a segment too, even when empty: "a\0b\0" gives "a", "b" and "", and
// empty output gives one empty segment. Callers therefore have to skip empty segments. The views
// point into `output`, which must outlive them.
std::vector<std::string_view> split_nul(std::string_view output) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= output.size()) {
    const auto end = output.find('\0', start);
    if (end == std::string_view::npos) {
      segments.push_back(output.substr(start));
      break;
    }
    segments.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// Cuts the text at its first TAB: the part before and, when there was one, the rest.
std::pair<std::string_view, std::optional<std::string_view>> cut_at_tab(std::string_view text) {
  // No TAB and nothing after the TAB are different answers: "5" has no rest, "5\t" has an empty
  // one. parse_numstat needs this to tell a broken record from a rename.
  const auto tab = text.find('\t');
  if (tab == std::string_view::npos) return {text, std::nullopt};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

// A name as its readable text (U+FFFD where it is not UTF-8).
Json readable_name(const std::optional<std::string>& name) {
  return name ? Json(support::utf8::decode_lossy(*name)) : Json(nullptr);
}

// A name's bytes in base64 when the readable text cannot carry them.
Json name_bytes(const std::optional<std::string>& name) {
  if (!name || support::utf8::is_valid(*name)) return Json(nullptr);
  return Json(support::base64::encode(*name));
}

}  // namespace

void to_json(Json& json, const ChangedFile& file) {
  json = Json::object();
  // As in the working-tree status: a name that is not UTF-8 reads with
  // U+FFFD and travels as its bytes too, which the page sends back.
  json["path"] = readable_name(file.path);
  json["pathBytes"] = name_bytes(file.path);
  json["oldPath"] = readable_name(file.old_path);
  json["oldPathBytes"] = name_bytes(file.old_path);
  json["status"] = file.status;
  // Null both for a binary file and for a file without a statistics record; `binary` is true only
  // for the first.
  json["additions"] = file.additions ? Json(*file.additions) : Json(nullptr);
  json["deletions"] = file.deletions ? Json(*file.deletions) : Json(nullptr);
  json["binary"] = file.binary;
  json["submodule"] = file.submodule;
  json["oldMode"] = file.old_mode;
  json["newMode"] = file.new_mode;
  json["modeChanged"] = file.mode_changed;
}

// Reads a header segment and then its paths, over and over. A header such as ":100644 100644
// 1111111 2222222 M" has five parts: the two modes, the two object ids and the status. One path
// follows it, or two for a rename or copy.
std::expected<std::vector<RawChange>, RepositoryError> parse_raw_changes(std::string_view output) {
  std::vector<std::string_view> segments;
  for (const auto segment : split_nul(output)) {
    if (!segment.empty()) segments.push_back(segment);
  }
  std::vector<RawChange> changes;
  std::size_t index = 0;
  while (index < segments.size()) {
    const std::string header = text_field(segments[index]);
    const auto parts = split_whitespace(header);
    if (parts.size() != 5 || !parts[0].starts_with(':'))
      return std::unexpected(failure(kUnexpectedRaw));
    RawChange change;
    std::string_view old_mode = parts[0];
    while (old_mode.starts_with(':')) old_mode.remove_prefix(1);
    change.old_mode = std::string(old_mode);
    change.new_mode = std::string(parts[1]);
    change.status = std::string(parts[4]);
    if (++index >= segments.size()) return std::unexpected(failure(kMissingPath));
    std::string first_path = path_field(segments[index]);
    // Only the first letter is tested because a similarity score can follow it, as in "R100". Git
    // writes the source path first, so the first path becomes old_path and the next one the
    // current path.
    if (change.status.starts_with('R') || change.status.starts_with('C')) {
      if (++index >= segments.size()) return std::unexpected(failure(kMissingPath));
      change.old_path = std::move(first_path);
      change.path = path_field(segments[index]);
    } else {
      change.path = std::move(first_path);
    }
    ++index;
    changes.push_back(std::move(change));
  }
  return changes;
}

// Walks record by record instead of searching for a segment without a colon, since a path may
// itself start with one. A numstat record starts with a digit or "-", so the first record position
// without a colon is where the raw part ends.
std::pair<std::string_view, std::string_view> split_raw_and_numstat(std::string_view output) {
  std::size_t position = 0;
  while (position < output.size() && output[position] == ':') {
    const auto header_end = output.find('\0', position);
    // A record that is cut short makes the whole output the raw part, which leaves
    // parse_raw_changes to judge it.
    if (header_end == std::string_view::npos) return {output, {}};
    const auto header = output.substr(position, header_end - position);
    // Without a space, rfind gives npos, and adding 1 wraps to 0, so the whole header is taken as
    // the status.
    const auto status = header.substr(header.rfind(' ') + 1);
    const int paths = status.starts_with('R') || status.starts_with('C') ? 2 : 1;
    position = header_end + 1;
    for (int path = 0; path < paths; ++path) {
      const auto path_end = output.find('\0', position);
      if (path_end == std::string_view::npos) return {output, {}};
      position = path_end + 1;
    }
  }
  return {output.substr(0, position), output.substr(position)};
}

// Keeps three outcomes apart: a number, an empty optional for the "-" Git prints for binary
// content, and an error for a missing or unreadable field.
std::expected<std::optional<std::uint64_t>, RepositoryError> parse_stat(
    std::optional<std::string_view> text) {
  if (!text) return std::unexpected(failure(kUnexpectedStatistics));
  if (*text == "-") return std::optional<std::uint64_t>{};
  if (auto value = parse_unsigned(*text)) return value;
  return std::unexpected(failure(kInvalidStatistics));
}

// An ordinary record is one segment, "3\t1\ta.txt". A rename or copy leaves the path empty,
// "3\t1\t", and puts its two paths into the next two segments.
std::expected<Statistics, RepositoryError> parse_numstat(std::string_view output) {
  const auto segments = split_nul(output);
  Statistics statistics;
  std::size_t index = 0;
  while (index < segments.size()) {
    if (segments[index].empty()) {
      ++index;
      continue;
    }
    // The pieces cut below are views into this string, so it has to live until the key has been
    // made.
    const std::string record = path_field(segments[index]);
    const auto [added_text, after_added] = cut_at_tab(record);
    auto added = parse_stat(added_text);
    if (!added) return std::unexpected(added.error());
    std::optional<std::string_view> deleted_text;
    std::optional<std::string_view> path;
    // Without a first TAB, deleted_text stays empty and parse_stat reports the record as
    // unexpected.
    if (after_added) std::tie(deleted_text, path) = cut_at_tab(*after_added);
    auto deleted = parse_stat(deleted_text);
    if (!deleted) return std::unexpected(deleted.error());
    if (!path) return std::unexpected(failure(kUnexpectedStatistics));

    std::string key;
    if (path->empty()) {
      // A rename or copy: the source and the destination follow as segments.
      if (index + 2 >= segments.size()) return std::unexpected(failure(kMissingPath));
      // The destination is the key because RawChange::path holds the destination too. The step of
      // 3 passes the counts, the source and the destination.
      key = path_field(segments[index + 2]);
      index += 3;
    } else {
      // Read as its own field so that it matches the path of the raw output.
      key = path_field(*path);
      ++index;
    }
    statistics.insert_or_assign(std::move(key), LineCounts{*added, *deleted});
  }
  return statistics;
}

// The raw changes decide which files appear and in what order; statistics for a path that is not
// among them are dropped.
std::vector<ChangedFile> changed_files(std::vector<RawChange> changes, Statistics statistics) {
  std::vector<ChangedFile> files;
  files.reserve(changes.size());
  for (auto& change : changes) {
    ChangedFile file;
    // The lookup has to come before change.path is moved out further down. A file without a record
    // keeps its default counts.
    if (const auto found = statistics.find(change.path); found != statistics.end()) {
      file.additions = found->second.added;
      file.deletions = found->second.deleted;
      file.binary = !found->second.added.has_value();
    }
    // Either side is enough, so a submodule that was added, removed or replaced by a file counts
    // as well.
    file.submodule = change.old_mode == kSubmoduleMode || change.new_mode == kSubmoduleMode;
    // Compared before the modes are moved out. Git gives 000000 for the side that does not exist,
    // so added and deleted files also count as changed.
    file.mode_changed = change.old_mode != change.new_mode;
    file.path = std::move(change.path);
    file.old_path = std::move(change.old_path);
    file.status = std::move(change.status);
    file.old_mode = std::move(change.old_mode);
    file.new_mode = std::move(change.new_mode);
    files.push_back(std::move(file));
  }
  return files;
}

std::expected<std::vector<ChangedFile>, RepositoryError> parse_raw_and_numstat(
    std::string_view output) {
  // Both parts are views into `output`; the parsed results hold their own strings.
  const auto [raw_part, numstat_part] = split_raw_and_numstat(output);
  auto changes = parse_raw_changes(raw_part);
  if (!changes) return std::unexpected(changes.error());
  auto statistics = parse_numstat(numstat_part);
  if (!statistics) return std::unexpected(statistics.error());
  return changed_files(std::move(*changes), std::move(*statistics));
}

}  // namespace quorvanta::commit_details::files
