/*
 * Decodes Git's binary index in a single forward pass over the mapped file. index_file_of settles
 * which file to read and how wide its object ids are, read takes the file's time and maps it, and
 * read_entries walks the bytes with a Cursor, noting conflict stages and copying out the entries
 * asked for. Whatever the walk cannot account for ends it with no answer instead of a partial one.
 * has_conflicts is built on top of these and turns to a Git run when they give none.
 */
#include "branch_actions/index_entries.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <span>
#include <string_view>
#include <variant>

#include "repository/inspection.hpp"
#include "support/mapped_file.hpp"

namespace quorvanta::branch_actions::index_entries {
namespace {

// A four-byte signature, then the version and the entry count as 32-bit numbers: 4 + 4 + 4.
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kStatBytes = 40;  // ctime, mtime (8 each), then six 32-bit fields
constexpr std::uint16_t kExtendedFlag = 0x4000;
constexpr std::uint16_t kAssumeValidFlag = 0x8000;
// The low twelve bits of the flags hold the path length; 0x0fff stands for that length or more.
constexpr std::uint16_t kNameLengthMask = 0x0fff;
constexpr std::uint16_t kSkipWorktreeFlag = 0x4000;  // of the extended flags
constexpr std::uint16_t kIntentToAddFlag = 0x2000;   // of the extended flags

// Big-endian reader over bytes it does not own. u32, u16, hex, skip and seek check no bounds, so
// the caller asks has() first; text_to_nul and varint check for themselves. The offset must never
// pass the end of the bytes.
class Cursor {
 public:
  explicit Cursor(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t offset() const { return offset_; }
  // Subtracting from the size avoids the overflow that adding a large `count` to the offset could
  // cause. It relies on the offset being within the bytes, or the difference would wrap.
  [[nodiscard]] bool has(std::size_t count) const { return bytes_.size() - offset_ >= count; }
  void skip(std::size_t count) { offset_ += count; }
  void seek(std::size_t offset) { offset_ = offset; }

  std::uint32_t u32() {
    const auto* at = bytes_.data() + offset_;
    offset_ += 4;
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
           std::uint32_t{at[3]};
  }
  std::uint16_t u16() {
    const auto* at = bytes_.data() + offset_;
    offset_ += 2;
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
  }
  std::string hex(std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(count * 2, '0');
    for (std::size_t index = 0; index < count; ++index) {
      text[index * 2] = kDigits[bytes_[offset_ + index] >> 4];
      text[index * 2 + 1] = kDigits[bytes_[offset_ + index] & 0x0f];
    }
    offset_ += count;
    return text;
  }
  // The text up to the next NUL (which is passed); none without one.
  std::optional<std::string_view> text_to_nul() {
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset_);
    const auto* nul = static_cast<const char*>(std::memchr(start, '\0', bytes_.size() - offset_));
    if (nul == nullptr) return std::nullopt;
    offset_ += static_cast<std::size_t>(nul - start) + 1;
    // The view points into the mapped bytes and leaves out the NUL, so it must be copied to
    // outlive the mapping.
    return std::string_view(start, static_cast<std::size_t>(nul - start));
  }
  // Git's variable-length number of index version 4; none when it overflows
  // or runs past the end.
  std::optional<std::uint64_t> varint() {
    if (!has(1)) return std::nullopt;
    unsigned char byte = bytes_[offset_++];
    std::uint64_t value = byte & 0x7f;
    while ((byte & 0x80) != 0) {
      // Tested before the shift: a value below 2^56 gives at most 2^63 after adding one and
      // shifting by seven, which still fits.
      if (!has(1) || value >= (std::uint64_t{1} << 56)) return std::nullopt;
      byte = bytes_[offset_++];
      // Adding one for each continuation byte gives every number a single encoding: the bytes 0x80
      // 0x00 read as (0 + 1) << 7 = 128, the first number that needs two bytes.
      value = ((value + 1) << 7) | (byte & 0x7f);
    }
    return value;
  }

 private:
  std::span<const unsigned char> bytes_;
  std::size_t offset_ = 0;
};

// The order of the reads is the order of the fields on disk. Ten reads of four bytes use up
// exactly kStatBytes, which the caller has checked to be there.
StatData read_stat(Cursor& cursor) {
  StatData stat;
  stat.ctime_seconds = cursor.u32();
  stat.ctime_nanoseconds = cursor.u32();
  stat.mtime_seconds = cursor.u32();
  stat.mtime_nanoseconds = cursor.u32();
  stat.device = cursor.u32();
  stat.inode = cursor.u32();
  stat.mode = cursor.u32();
  stat.user = cursor.u32();
  stat.group = cursor.u32();
  stat.size = cursor.u32();
  return stat;
}

// Reads the entries and the extensions after them, stopping before the
// closing checksum; false where the bytes do not add up.
bool read_entries(std::span<const unsigned char> bytes, std::size_t id_bytes,
                  const std::vector<std::string>& wanted, Contents& contents) {
  // Guarantees that the subtraction below does not wrap and that the header can be read without
  // further checks.
  if (bytes.size() < kHeaderBytes + id_bytes) return false;
  // The closing checksum, as wide as an object id, is left out of the cursor's view, so has()
  // turns false right after the last extension.
  Cursor cursor(bytes.first(bytes.size() - id_bytes));
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != "DIRC") return false;
  cursor.skip(4);
  const auto version = cursor.u32();
  if (version < 2 || version > 4) return false;
  const auto count = cursor.u32();

  // The current entry's path and the one before it (in version 4 the base
  // of the current one); swapped, so that neither is allocated again.
  std::string path;
  std::string previous;
  std::size_t next_wanted = 0;
  for (std::uint32_t index = 0; index < count; ++index) {
    const auto start = cursor.offset();
    // Covers the stat data, the object id and the 16-bit flags at once: 62 bytes with 20-byte ids.
    if (!cursor.has(kStatBytes + id_bytes + 2)) return false;
    const auto stat = read_stat(cursor);
    const auto id_offset = cursor.offset();
    cursor.skip(id_bytes);
    const auto flags = cursor.u16();
    std::uint16_t extended = 0;
    if ((flags & kExtendedFlag) != 0) {
      // The second flag word exists from version 3 on; in version 2 this bit means a form not
      // understood here.
      if (version < 3 || !cursor.has(2)) return false;
      extended = cursor.u16();
    }
    // From here `previous` is the last entry's path, and `path` holds an older one that both
    // branches below overwrite.
    path.swap(previous);
    if (version == 4) {
      // Version 4 stores how many bytes to drop from the end of the previous path, then the text
      // to append. After `src/a.cpp`, a 5 and `b.cpp` give `src/b.cpp`. These entries have no
      // padding.
      const auto stripped = cursor.varint();
      if (!stripped || *stripped > previous.size()) return false;
      const auto suffix = cursor.text_to_nul();
      if (!suffix) return false;
      path.assign(previous, 0, previous.size() - *stripped);
      path.append(*suffix);
    } else {
      const auto name = cursor.text_to_nul();
      if (!name) return false;
      const std::size_t recorded = flags & kNameLengthMask;
      // A recorded length below 4095 must match exactly; at 4095 the path may be that long or
      // longer.
      if (recorded < kNameLengthMask ? name->size() != recorded : name->size() < kNameLengthMask) {
        return false;
      }
      path.assign(*name);
      // Entries are padded with NULs to a multiple of eight bytes.
      const auto length = (cursor.offset() - 1 - start + 8) & ~std::size_t{7};
      // The first NUL is already passed, so just the rest of the padding is checked. An entry of
      // 71 bytes before its NUL is padded to 72, one of 72 bytes to 80: there is always at least
      // one NUL.
      if (!cursor.has(length - (cursor.offset() - start))) return false;
      cursor.seek(start + length);
    }
    // Equal paths are allowed, since the stages of a conflict share one path. The ascending order
    // is also what lets `wanted` be matched in one pass.
    if (index > 0 && path < previous) return false;
    const unsigned stage = (flags >> 12) & 3;
    if (stage != 0) contents.has_conflicts = true;
    while (next_wanted < wanted.size() && wanted[next_wanted] < path) ++next_wanted;
    // next_wanted does not advance on a match, so the further stages of a conflicted path are
    // collected too.
    if (next_wanted < wanted.size() && wanted[next_wanted] == path) {
      Entry entry;
      entry.path = path;
      entry.stage = stage;
      entry.stat = stat;
      // The id is turned into text only for wanted entries: the cursor goes back to it, then
      // returns to where the next entry starts.
      const auto after = cursor.offset();
      cursor.seek(id_offset);
      entry.object_id = cursor.hex(id_bytes);
      cursor.seek(after);
      entry.stat_not_compared =
          (flags & kAssumeValidFlag) != 0 || (extended & kSkipWorktreeFlag) != 0;
      entry.intent_to_add = (extended & kIntentToAddFlag) != 0;
      contents.wanted.push_back(std::move(entry));
    }
  }
  // Extensions: a signature and a length each. A split index keeps most of
  // its entries in another file.
  while (cursor.has(1)) {
    if (!cursor.has(8)) return false;
    const auto signature =
        std::string_view(reinterpret_cast<const char*>(bytes.data() + cursor.offset()), 4);
    if (signature == "link") return false;
    cursor.skip(4);
    const auto length = cursor.u32();
    if (!cursor.has(length)) return false;
    cursor.skip(length);
  }
  return true;
}

}  // namespace

// The object id width comes from HEAD's commit id: 40 hexadecimal digits mean 20 bytes, 64 mean
// 32. A branch without a commit gives no width, hence no answer.
std::optional<IndexFile> index_file_of(const repository::RepositorySummary& summary) {
  if (std::getenv("GIT_INDEX_FILE") != nullptr) return std::nullopt;
  const std::string* commit = nullptr;
  if (const auto* branch = std::get_if<repository::BranchHead>(&summary.head)) {
    if (branch->commit) commit = &*branch->commit;
  } else if (const auto* detached = std::get_if<repository::DetachedHead>(&summary.head)) {
    commit = &detached->commit;
  }
  if (commit == nullptr || (commit->size() != 40 && commit->size() != 64)) return std::nullopt;
  return IndexFile{summary.git_directory / "index", commit->size() / 2};
}

std::optional<Contents> read(const IndexFile& index, const std::vector<std::string>& wanted) {
  // The time is taken before the bytes are: a newer file read after it only
  // makes more entries look racy.
  struct stat info {};
  if (::stat(index.path.c_str(), &info) != 0) {
    // Only a missing file counts as an empty index; any other failure to stat it is unknown.
    if (errno == ENOENT) return Contents{};
    return std::nullopt;
  }
  Contents contents;
  contents.file_mtime_seconds = info.st_mtim.tv_sec;
  contents.file_mtime_nanoseconds = info.st_mtim.tv_nsec;
  const auto mapped = support::MappedFile::open(index.path);
  if (!mapped) return std::nullopt;
  // Contents may be partly filled when the walk fails, so they are dropped whole.
  if (!read_entries(mapped->bytes(), index.object_id_bytes, wanted, contents)) return std::nullopt;
  return contents;
}

bool has_conflicts(const repository::RepositorySummary& summary) {
  // No paths are asked for, so the walk copies no entries and just sets the flag.
  if (const auto index = index_file_of(summary)) {
    if (const auto contents = read(*index)) return contents->has_conflicts;
  }
  auto unmerged = repository::git_output(summary.path, {"ls-files", "--unmerged"});
  return unmerged && !unmerged->empty();
}

}  // namespace quorvanta::branch_actions::index_entries
