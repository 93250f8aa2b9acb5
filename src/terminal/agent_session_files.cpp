#include "terminal/agent_session_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "support/utf8.hpp"
#include "terminal/line_reader.hpp"
#include "terminal/record_keys.hpp"
#include "terminal/session_id.hpp"

namespace quorvanta::terminal {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSessionIdLength = 36;
constexpr int kFirstLinesForId = 4;

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> home_directory() {
  if (auto home = environment("HOME")) return fs::path(*home);
  if (auto profile = environment("USERPROFILE")) return fs::path(*profile);
  return std::nullopt;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_session_file(const DirectoryEntry& entry) {
  return entry.type == DirectoryEntry::Type::RegularFile && entry.path.extension() == ".jsonl";
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> id_from_record(const Record& record) {
  for (const auto keys : {std::initializer_list<std::string_view>{"payload", "id"},
                          std::initializer_list<std::string_view>{"sessionId"},
                          std::initializer_list<std::string_view>{"session_id"},
                          std::initializer_list<std::string_view>{"id"},
                          std::initializer_list<std::string_view>{"payload", "session_id"}}) {
    const Record* value = find_key(record, keys);
    if (value == nullptr) continue;
    if (value->is_string()) return value->get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

void collect(const fs::path& directory, std::vector<fs::path>& files, int depth) {
  if (depth > kMaxAgentSessionDepth || files.size() >= kMaxAgentSessionFiles) return;
  const auto entries = list_directory(directory);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (files.size() >= kMaxAgentSessionFiles) return;
    if (entry.type == DirectoryEntry::Type::Directory) {
      collect(entry.path, files, depth + 1);
    } else if (is_session_file(entry)) {
      files.push_back(entry.path);
    }
  }
}

}  // namespace

std::optional<fs::path> agent_session_root(std::string_view agent) {
  const auto home = home_directory();
  if (!home) return std::nullopt;
  if (agent == "claude") return *home / ".claude" / "projects";
  if (agent == "codex") {
    const auto codex_home = environment("CODEX_HOME");
    return (codex_home ? fs::path(*codex_home) : *home / ".codex") / "sessions";
  }
  return std::nullopt;
}

bool is_agent_session_id(std::string_view text) {
  if (text.size() != kSessionIdLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool separator = i == 8 || i == 13 || i == 18 || i == 23;
    if (separator ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

bool is_resume_session_id(std::string_view text) {
  return check_identifier(text, kResumeIdLabel, kMaxResumeIdBytes).has_value();
}

std::optional<std::vector<DirectoryEntry>> list_directory(const fs::path& directory) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(directory.c_str()), ::closedir);
  if (!handle) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(::dirfd(handle.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;
      }
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
    }
    const auto kind = type == DT_DIR   ? DirectoryEntry::Type::Directory
                      : type == DT_REG ? DirectoryEntry::Type::RegularFile
                                       : DirectoryEntry::Type::Other;
    entries.push_back({directory / name, kind});
  }
  return entries;
}

void collect_agent_session_files_at_depth(const fs::path& directory, std::vector<fs::path>& files,
                                          int depth) {
  collect(directory, files, depth);
}

std::optional<fs::path> find_agent_session_path_at_depth(const fs::path& directory,
                                                         std::string_view agent,
                                                         std::string_view session_id, int depth,
                                                         const DirectoryLister& lister) {
  if (depth > kMaxAgentSessionDepth) return std::nullopt;
  const auto entries = lister(directory);
  if (!entries) return std::nullopt;
  for (const auto& entry : *entries) {
    if (entry.type == DirectoryEntry::Type::Directory) {
      if (auto found =
              find_agent_session_path_at_depth(entry.path, agent, session_id, depth + 1, lister)) {
        return found;
      }
    } else if (is_session_file(entry)) {
      // A stray file without an identifier does not hide the sessions after it.
      const auto id = agent == "claude" ? utf8_file_stem(entry.path)
                                        : agent_session_id_for_path(entry.path);
      if (id && equal_ignoring_ascii_case(*id, session_id)) return entry.path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> utf8_file_stem(const fs::path& path) {
  const auto stem = path.stem().native();
  if (stem.empty() || !support::utf8::is_valid(stem)) return std::nullopt;
  return stem;
}

std::optional<std::string> agent_session_file_id(const fs::path& path, std::string_view agent) {
  if (agent == "claude") return utf8_file_stem(path);
  if (agent == "codex") return agent_session_id_for_path(path);
  return std::nullopt;
}

std::optional<std::string> agent_session_id_for_path(const fs::path& path) {
  const auto stem = utf8_file_stem(path);
  if (!stem) return std::nullopt;
  if (stem->size() >= kSessionIdLength) {
    const std::string_view tail = std::string_view(*stem).substr(stem->size() - kSessionIdLength);
    const bool at_boundary = (static_cast<unsigned char>(tail.front()) & 0xC0) != 0x80;
    if (at_boundary && is_agent_session_id(tail)) return std::string(tail);
  }
  auto reader = LineReader::open(path);
  if (!reader) return std::nullopt;
  for (int line_number = 0; line_number < kFirstLinesForId; ++line_number) {
    auto line = reader->next();
    if (line.status == LineReader::Status::End) return std::nullopt;
    if (line.status == LineReader::Status::Failed || !support::utf8::is_valid(line.text)) {
      return std::nullopt;
    }
    const auto record = parse_record(line.text);
    if (!record) return std::nullopt;
    if (auto id = id_from_record(*record)) return id;
    if (line.status == LineReader::Status::Partial) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> read_agent_session_file(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > kMaxAgentFileBytes) {
    return std::nullopt;
  }
  auto reader = LineReader::open(path);
  if (!reader) return std::nullopt;
  // A file that grew past the limit since its size was read is refused too.
  auto text = reader->read_to_end(kMaxAgentFileBytes);
  if (!text || !support::utf8::is_valid(*text)) return std::nullopt;
  return text;
}

bool agent_session_exists(std::string_view agent, std::string_view /*cwd*/,
                          std::string_view session_id) {
  if (!is_resume_session_id(session_id)) return false;
  const auto root = agent_session_root(agent);
  if (!root) return false;
  std::vector<fs::path> files;
  collect_agent_session_files_at_depth(*root, files, 0);
  return std::ranges::any_of(files, [&](const fs::path& file) {
    const auto id = agent_session_file_id(file, agent);
    return id && *id == session_id;
  });
}

}  // namespace quorvanta::terminal
