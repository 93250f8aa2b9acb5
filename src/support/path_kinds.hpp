#pragma once
// What a path names, following symbolic links; a path that cannot be
// examined names neither, nor does one holding a NUL (the system would read
// it cut short there). And where a checked program path points from here.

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

// A program path as it was checked here, for a child started in another
// folder: a relative path is made whole against this process's folder, so the
// child runs the program that was checked and not one beside its own folder.
inline std::filesystem::path program_from_here(const std::filesystem::path& program) {
  std::error_code ignored;
  const auto whole = std::filesystem::absolute(program, ignored);
  return whole.empty() ? program : whole;
}

}  // namespace quorvanta::support
