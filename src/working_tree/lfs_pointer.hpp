#pragma once
// Git LFS's pointer format (version 1), read and written here so that the
// program judges a Git LFS file without running Git LFS: the index holds the
// pointer, and the working-tree file is what Git LFS's clean would turn into
// one (its SHA-256 and its size).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::working_tree::lfs {

// Git LFS never writes a pointer longer than this.
inline constexpr std::size_t kLargestPointer = 1024;

struct Pointer {
  std::string oid;  // 64 lower-case hexadecimal digits
  std::uint64_t size = 0;
  friend bool operator==(const Pointer&, const Pointer&) = default;
};

// The pointer `text` is, written as Git LFS writes it: "version
// https://git-lfs.github.com/spec/v1", "oid sha256:<oid>", "size <size>",
// each line ended by a line feed. Anything else (an extension's lines too)
// is none.
std::optional<Pointer> parse_pointer(std::string_view text);
std::string pointer_text(const Pointer& pointer);

// What Git LFS's clean makes of the regular file at `file`: the file itself
// when it is a pointer already, else the pointer of its content. The error
// is the system's text.
std::expected<std::string, std::string> cleaned_pointer(const std::filesystem::path& file);

}  // namespace quorvanta::working_tree::lfs
