#pragma once
// What a path names, following symbolic links; a path that cannot be
// examined names neither, nor does one holding a NUL (the system would read
// it cut short there).

#include <filesystem>

namespace quorvanta::support {

inline bool holds_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

inline bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return !holds_nul(path) && std::filesystem::is_regular_file(path, ignored);
}

inline bool names_directory(const std::filesystem::path& path) {
  std::error_code ignored;
  return !holds_nul(path) && std::filesystem::is_directory(path, ignored);
}

}  // namespace quorvanta::support
