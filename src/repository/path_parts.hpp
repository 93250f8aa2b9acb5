#pragma once
// Paths as written, split into components without touching the file system.
//
// Repeated and trailing separators make no difference, and a "." component
// counts only at the very start of a relative path; ".." is kept as written.
// The store compares remembered paths this way, and a clone's folder name must
// be one plain component.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::repository {

struct PathComponent {
  enum class Kind { Root, CurrentDirectory, ParentDirectory, Name };
  Kind kind;
  std::string_view text;  // the bytes of a Name; empty otherwise

  friend bool operator==(const PathComponent&, const PathComponent&) = default;
};

// The components of the path's bytes; the views point into `path`.
std::vector<PathComponent> path_components(const std::string& path);

// True when both paths have the same components (letter case and links count).
bool same_path(const std::filesystem::path& left, const std::filesystem::path& right);

// The last component when it is a plain name; none for "/", "." or "..".
std::optional<std::string> last_name(const std::filesystem::path& path);

}  // namespace quorvanta::repository
