/*
 * Keeps the line counts of commits on disk, in one text file for each pair of common directory and
 * digest. Reading checks the folder, the file and its text in turn, and a file that fails is
 * logged and treated as empty, so callers merely have to count again. Adding reads the present
 * file, puts the new entries last, drops the oldest that don't fit, and writes the result through
 * a temporary. Last, it deletes older count files while the folder exceeds its bound. Entry order
 * therefore stands for age and must be kept.
 */
#include "history/line_count_store.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "app_diagnostics/app_diagnostics.hpp"
#include "history/line_count_file_access.hpp"
#include "support/decimal.hpp"
#include "support/files.hpp"

namespace quorvanta::history {
namespace {

namespace fs = std::filesystem;

// A file that doesn't begin with exactly these characters is declined, and the next add replaces
// it. The final space sets off the key that follows.
constexpr std::string_view kHeader = "quorvanta line counts 1 ";
constexpr std::string_view kFileExtension = ".counts";
// A temporary left by a writer that stopped; younger ones may still be written.
constexpr auto kAbandonedTemporaryAge = std::chrono::minutes(10);

// The 32 digest bytes become 64 lower-case hex digits, fit for both a file name and the header.
std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> raw{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), raw.data(), &size, EVP_sha256(), nullptr);
  std::string text;
  text.reserve(size * 2);
  for (unsigned int index = 0; index < size; ++index) text += fmt::format("{:02x}", raw[index]);
  return text;
}

// FNV-1a over the entry lines: a flipped digit or a cut line shows.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Bytes are taken as unsigned, since a negative char would spread its sign into the upper bits.
  // The multiplication is meant to wrap at 64 bits.
  for (const unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The lengths are those of SHA-1 and SHA-256 ids in hex. Upper-case digits are refused, so one id
// has one spelling.
bool is_commit_id(std::string_view text) {
  return (text.size() == 40 || text.size() == 64) &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string entry_line(const KeptCount& count) {
  return fmt::format("{} {} {}\n", count.id, count.counts.added, count.counts.deleted);
}

std::string closing_line(std::size_t entries, std::uint64_t sum) {
  return fmt::format("end {} {:016x}\n", entries, sum);
}

std::string file_key(const fs::path& common_directory, std::string_view digest) {
  std::string key = common_directory.native();
  // A path can't contain NUL, so the two parts can't run together: "/a" with "bc" and "/ab" with
  // "c" give different keys.
  key += '\0';
  key += digest;
  return sha256_hex(key);
}

std::expected<KeptCount, std::string> parse_entry(std::string_view line) {
  const auto first = line.find(' ');
  // For a 40-digit id followed by " 12 3" the spaces are at 40 and 43, so the added count is the 2
  // characters from 41 and the deleted count starts at 44. With no first space the second is also
  // npos, and one test covers both.
  const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::unexpected("entry without three fields");
  const auto id = line.substr(0, first);
  if (!is_commit_id(id)) return std::unexpected("entry without a commit id");
  const auto added = support::decimal::parse_unsigned(line.substr(first + 1, second - first - 1));
  const auto deleted = support::decimal::parse_unsigned(line.substr(second + 1));
  if (!added || !deleted) return std::unexpected("entry with counts that are no numbers");
  return KeptCount{std::string(id), {*added, *deleted}};
}

// The folder and its parent, no further up: a cache directory whose base is
// gone (a home removed meanwhile) is not made again. The folder is made
// private only once it is known to be a folder of this user's, not a link.
std::expected<void, std::string> create_folder(const fs::path& folder) {
  // The parent comes first, as mkdir makes one level only. EEXIST is accepted whatever is there;
  // the call after the loop decides whether it is a usable folder.
  for (const auto& directory : {folder.parent_path(), folder}) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(fmt::format("{}: {}", directory.string(), std::strerror(errno)));
    }
  }
  return make_count_folder_private(folder);
}

void log_declined(const fs::path& file, std::string_view reason) {
  app_diagnostics::log("line_count_store",
                       fmt::format("declined file={} reason={}", file.filename().string(), reason));
}

}  // namespace

// Accepts the text as a whole or not at all, so one bad entry discards the rest. The header is
// compared first, which gives a file of another format or key its own reason instead of a parse
// error.
std::expected<std::vector<KeptCount>, std::string> parse_line_count_file(std::string_view bytes,
                                                                         std::string_view key) {
  const auto header_end = bytes.find('\n');
  if (header_end == std::string_view::npos) return std::unexpected("no header");
  const auto header = bytes.substr(0, header_end);
  if (!header.starts_with(kHeader)) return std::unexpected("another format or version");
  if (header.substr(kHeader.size()) != key) return std::unexpected("another repository or count digest");
  if (!bytes.ends_with('\n')) return std::unexpected("cut short");
  const auto body_and_end = bytes.substr(header_end + 1);
  // The search starts before the final newline and so finds the end of the last entry. A file
  // without entries has no such newline, and its body is empty. With nothing after the header,
  // size() - 2 wraps to a huge position, rfind finds nothing, and the empty closing line fails the
  // comparison below.
  const auto end_start = body_and_end.rfind('\n', body_and_end.size() - 2);
  const auto body = end_start == std::string_view::npos ? std::string_view{}
                                                        : body_and_end.substr(0, end_start + 1);
  const auto end_line = body_and_end.substr(body.size());

  std::vector<KeptCount> counts;
  for (std::string_view rest = body; !rest.empty();) {
    // The body is empty or ends with a newline, so one is found on every pass.
    const auto line_end = rest.find('\n');
    auto entry = parse_entry(rest.substr(0, line_end));
    if (!entry) return std::unexpected(std::move(entry.error()));
    counts.push_back(std::move(*entry));
    rest = rest.substr(line_end + 1);
  }
  // The line is built anew and compared as text, which checks the number of entries, the checksum
  // and the exact spelling together.
  if (end_line != closing_line(counts.size(), checksum(body))) {
    return std::unexpected("cut short or changed (closing line does not match)");
  }
  return counts;
}

// The counterpart of parse_line_count_file. The checksum covers only the entry lines, and the
// entries stay in the order given.
std::string write_line_count_file(std::span<const KeptCount> counts, std::string_view key) {
  std::string body;
  for (const auto& count : counts) body += entry_line(count);
  std::string bytes = std::string(kHeader) + std::string(key) + '\n';
  bytes += body;
  bytes += closing_line(counts.size(), checksum(body));
  return bytes;
}

fs::path LineCountStore::file_of(const fs::path& common_directory, std::string_view digest) const {
  return folder_ / (file_key(common_directory, digest) + std::string(kFileExtension));
}

std::vector<KeptCount> LineCountStore::read(const fs::path& common_directory,
                                            std::string_view digest) const {
  const auto file = file_of(common_directory, digest);
  if (auto folder = check_count_folder(folder_); !folder) {
    log_declined(file, folder.error());
    return {};
  }
  auto bytes = read_count_file(file, limits_.file_bytes);
  if (!bytes) {
    log_declined(file, bytes.error());
    return {};
  }
  // No file yet is the normal first use and isn't logged.
  if (!*bytes) return {};
  // The key is worked out again from the arguments, so a count file copied to another key's name
  // is declined.
  auto counts = parse_line_count_file(**bytes, file_key(common_directory, digest));
  if (!counts) {
    log_declined(file, counts.error());
    return {};
  }
  return std::move(*counts);
}

std::expected<void, std::string> LineCountStore::add(const fs::path& common_directory,
                                                     std::string_view digest,
                                                     std::span<const KeptCount> counts) const {
  if (counts.empty()) return {};
  // The file as it stands (another process may have added to it); one that
  // is declined is replaced.
  auto kept = read(common_directory, digest);
  // The set holds views into the caller's ids, which stay in place throughout the call.
  std::unordered_set<std::string_view> newer;
  for (const auto& count : counts) newer.insert(count.id);
  std::vector<KeptCount> entries;
  entries.reserve(kept.size() + counts.size());
  // An id counted again loses its old place and moves to the end. Kept A, B, C with B and D added
  // become A, C, B, D, so A is the first to go when space runs out.
  for (auto& count : kept) {
    if (!newer.contains(count.id)) entries.push_back(std::move(count));
  }
  entries.insert(entries.end(), counts.begin(), counts.end());

  // The newest entries that fit, beside the header and the closing line.
  const auto key = file_key(common_directory, digest);
  // The checksum always prints as 16 digits, so 0 gives the right length, and the full entry count
  // is at least as long as the final one. For 100 entries that is 24 + 64 + 1 + 25 = 114 bytes
  // before any entry.
  std::size_t bytes = kHeader.size() + key.size() + 1 + closing_line(entries.size(), 0).size();
  auto first_kept = entries.size();
  // Runs from the newest entry back and stops at the first that doesn't fit, so what remains is an
  // unbroken run of the newest. If not even one fits, a file without entries is written.
  while (first_kept > 0) {
    const auto line_bytes = entry_line(entries[first_kept - 1]).size();
    if (bytes + line_bytes > limits_.file_bytes) break;
    bytes += line_bytes;
    --first_kept;
  }
  const std::span<const KeptCount> fitting(entries.begin() + static_cast<std::ptrdiff_t>(first_kept),
                                           entries.end());

  if (auto created = create_folder(folder_); !created) return created;
  const auto file = file_of(common_directory, digest);
  auto temporary = file;
  // The process id keeps the temporaries of different processes apart. The .tmp ending keeps them
  // out of the folder's total and marks them for removal once abandoned.
  temporary += fmt::format(".{}.tmp", ::getpid());
  if (auto written = support::files::write_replacing(file, temporary, write_line_count_file(fitting, key), 0600);
      !written) {
    return std::unexpected(std::move(written.error()));
  }
  // Runs after the write so that the new file's size is part of the total.
  keep_folder_within_bound(file);
  return {};
}

void LineCountStore::keep_folder_within_bound(const fs::path& written) const {
  struct KeptFile {
    fs::file_time_type modified;
    std::uintmax_t size = 0;
    fs::path path;
  };
  std::vector<KeptFile> files;
  std::uintmax_t total = 0;
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  // If the folder can't be opened, the loop has nothing to visit and no file is removed. An entry
  // that vanishes or can't be examined is skipped.
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error)) continue;
    const auto modified = entry.last_write_time(entry_error);
    if (entry_error) continue;
    const auto& path = entry.path();
    if (path.extension() == ".tmp") {
      if (now - modified > kAbandonedTemporaryAge) fs::remove(path, entry_error);
      continue;
    }
    if (path.extension() != kFileExtension) continue;
    const auto size = entry.file_size(entry_error);
    if (entry_error) continue;
    total += size;
    files.push_back({modified, size, path});
  }
  if (total <= limits_.folder_bytes) return;
  // Oldest first by modification time. With a bound of 100 and files of 50, 40 and 30, the total
  // of 120 drops to 70 once the oldest goes, and the other two stay.
  std::ranges::sort(files, {}, &KeptFile::modified);
  for (const auto& file : files) {
    if (total <= limits_.folder_bytes) break;
    // The file just written is spared even if it alone exceeds the bound; otherwise an add could
    // delete its own result.
    if (file.path == written) continue;
    std::error_code removal;
    // Only a removal that happened lowers the total. A file that is already gone or can't be
    // deleted leaves it unchanged, and the next oldest is tried.
    if (fs::remove(file.path, removal)) total -= file.size;
  }
}

}  // namespace quorvanta::history
