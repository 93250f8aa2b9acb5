#pragma once
// A whole file mapped read-only into memory, unmapped when it goes out of
// scope. Reading a large index this way touches only the pages a lookup needs.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

namespace quorvanta::support {

class MappedFile {
 public:
  // The file's bytes, or nothing when it cannot be opened or mapped (an
  // empty file maps to no bytes).
  static std::optional<MappedFile> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  [[nodiscard]] std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  void release();

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quorvanta::support
