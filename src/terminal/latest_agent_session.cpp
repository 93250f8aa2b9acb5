// The session an agent program has just created in a directory: the newest
// session file, by creation time, whose records were written in it.

#include <algorithm>
#include <system_error>

#include "support/utf8.hpp"
#include "terminal/agent_session_files.hpp"
#include "terminal/agent_session_list.hpp"
#include "terminal/file_times.hpp"
#include "terminal/record_keys.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;

// Checks the text first and touches the file system last: the directory must be non-empty, at most
// 4096 bytes, free of control characters, absolute and existing.
bool usable_cwd(std::string_view cwd) {
  if (cwd.empty() || cwd.size() > kMaxLatestCwdBytes) return false;
  for (std::size_t offset = 0; offset < cwd.size();) {
    const auto decoded = support::utf8::decode_at(cwd, offset);
    const char32_t c = decoded.code_point;
    // Tests decoded characters, not bytes, so 0x85 inside a longer valid character does not count
    // as a control code; invalid bytes are passed over.
    if (decoded.valid && (c <= 0x1F || (c >= 0x7F && c <= 0x9F))) return false;
    offset += decoded.length;
  }
  const fs::path path(cwd);
  std::error_code error;
  return path.is_absolute() && fs::is_directory(path, error);
}

// The session identifier of the first record written in `cwd` that names one.
// A record naming an identifier that breaks the rule ends the file's search.
std::optional<std::string> session_in_directory(std::string_view text, std::string_view cwd) {
  // Stepping past the end stops the loop after a last line without a line feed: for "a\nb" start
  // goes 0, 2, 4, and 4 exceeds the size 3.
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    start = end + 1;
    const auto record = parse_record(line);
    if (!record) continue;
    const Record* directory = find_key(*record, {"cwd"});
    // The payload is consulted only when the top level has no cwd at all; a top-level value of
    // another type makes the record be skipped.
    if (directory == nullptr) directory = find_key(*record, {"payload", "cwd"});
    if (directory == nullptr || !directory->is_string() ||
        directory->get_ref<const std::string&>() != cwd) {
      continue;
    }
    const Record* id = nullptr;
    for (const auto keys : {std::initializer_list<std::string_view>{"sessionId"},
                            std::initializer_list<std::string_view>{"session_id"},
                            std::initializer_list<std::string_view>{"id"},
                            std::initializer_list<std::string_view>{"payload", "session_id"},
                            std::initializer_list<std::string_view>{"payload", "id"}}) {
      // The first key present decides, even if its value is not a string; the later keys are then
      // not tried and the search moves on to the next record.
      id = find_key(*record, keys);
      if (id != nullptr) break;
    }
    if (id == nullptr || !id->is_string()) continue;
    const auto& value = id->get_ref<const std::string&>();
    if (!is_resume_session_id(value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> latest_agent_session(std::string_view agent, std::string_view cwd,
                                                std::uint64_t started_after) {
  if (!usable_cwd(cwd)) return std::nullopt;
  const auto root = agent_session_root(agent);
  if (!root) return std::nullopt;
  std::vector<fs::path> files;
  collect_agent_session_files_at_depth(*root, files, 0);

  std::vector<std::pair<fs::path, std::optional<std::uint64_t>>> created;
  created.reserve(files.size());
  for (auto& file : files) {
    auto time = created_millis(file);
    created.emplace_back(std::move(file), time);
  }
  // Newest first; files without a creation time ahead of all others.
  std::ranges::stable_sort(created, [](const auto& a, const auto& b) {
    if (!a.second || !b.second) return !a.second && b.second;
    return *a.second > *b.second;
  });
  // Bounds how many files are read below. Files without a creation time count toward the 128 and
  // are then skipped: with 3 of them and 200 dated files, the 125 newest dated ones remain.
  if (created.size() > kMaxLatestSessionFiles) created.resize(kMaxLatestSessionFiles);

  std::optional<std::pair<std::uint64_t, std::string>> best;
  for (const auto& [file, time] : created) {
    if (!time || *time < started_after) continue;
    const auto text = read_agent_session_file(file);
    if (!text) continue;
    auto id = session_in_directory(*text, cwd);
    if (!id) continue;
    // In newest-first order only an equal time can replace the first match, so the last of several
    // equals wins: matching files at 900, 900 and 800 with a start of 850 give the second 900.
    if (!best || *time >= best->first) best.emplace(*time, std::move(*id));
  }
  if (!best) return std::nullopt;
  return best->second;
}

}  // namespace quorvanta::terminal
