#pragma once
// How the journal hands a path to Git: after "--" as a literal pathspec, so
// that names such as "*" or ":!x" mean just that file.

#include <string>
#include <string_view>

namespace quorvanta::undo_actions::detail {

inline std::string literal_pathspec(std::string_view path) {
  return std::string(":(literal)").append(path);
}

}  // namespace quorvanta::undo_actions::detail
