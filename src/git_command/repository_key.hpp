#pragma once
// The key under which the program keeps what it knows of one repository (its
// pause, its configuration's reading, its reads' turns): every spelling of the
// path that names the repository alike ("/r", "/r/", "/r/./") has the same key.

#include <filesystem>
#include <string>

namespace quorvanta::git_command {

inline std::string repository_key(const std::filesystem::path& repository) {
  auto key = repository.lexically_normal().native();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace quorvanta::git_command
