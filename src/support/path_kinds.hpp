#pragma once
// What a path names, following symbolic links; a path that cannot be
// examined names neither.

#include <filesystem>

namespace quorvanta::support {

inline bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

inline bool names_directory(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace quorvanta::support
