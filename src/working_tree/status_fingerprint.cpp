#include "working_tree/status_fingerprint.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "repository/state_fingerprint.hpp"

namespace quorvanta::working_tree::status {
namespace {

// FNV-1a, 64 bits: a change anywhere in the input changes the text.
class Digest {
 public:
  void add(std::string_view bytes) {
    for (const unsigned char byte : bytes) {
      value_ ^= byte;
      value_ *= 0x100000001b3ULL;
    }
    add_number(bytes.size());
  }
  void add_number(std::uint64_t number) {
    for (int shift = 0; shift < 64; shift += 8) {
      value_ ^= (number >> shift) & 0xff;
      value_ *= 0x100000001b3ULL;
    }
  }
  [[nodiscard]] std::string text() const { return fmt::format("{:016x}", value_); }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

void add_stamp(Digest& digest, const repository::FileStamp& stamp) {
  digest.add(stamp.path);
  for (const std::uint64_t field :
       {std::uint64_t{stamp.present}, stamp.device, stamp.inode, std::uint64_t{stamp.mode},
        static_cast<std::uint64_t>(stamp.size), static_cast<std::uint64_t>(stamp.modified_ns),
        static_cast<std::uint64_t>(stamp.changed_ns)}) {
    digest.add_number(field);
  }
}

void add_path_stat(Digest& digest, const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    digest.add_number(0);
    return;
  }
  for (const std::uint64_t field :
       {std::uint64_t{1}, static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_mode),
        static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_mtim.tv_sec),
        static_cast<std::uint64_t>(info.st_mtim.tv_nsec), static_cast<std::uint64_t>(info.st_ctim.tv_sec),
        static_cast<std::uint64_t>(info.st_ctim.tv_nsec)}) {
    digest.add_number(field);
  }
}

}  // namespace

std::string status_fingerprint(const std::filesystem::path& opened, const WorkingTreeStatusPayload& payload) {
  Digest digest;
  for (const auto& stamp : repository::state_fingerprint(opened, payload.repository).stamps) {
    add_stamp(digest, stamp);
  }
  WorkingTreeStatusPayload shown = payload;
  shown.generation = 0;
  shown.fingerprint.clear();
  if (auto json = write_json(shown)) digest.add(json->dump());
  for (const auto& entry : payload.entries) add_path_stat(digest, payload.repository.path / entry.path);
  return digest.text();
}

}  // namespace quorvanta::working_tree::status
