/*
 * Vets the text of entry paths and compares paths by their components. is_acceptable and
 * location_of never look at the disk, so a link passes through them unnoticed. Only canonical
 * follows links, and is_inside compares what it is given, so links count only when both of its
 * arguments were resolved first. is_repository_internal rests on is_inside and has the same need.
 */
#include "working_tree/worktree_entry_paths.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "support/argument_text.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::working_tree::entry_paths {
namespace {

namespace fs = std::filesystem;

bool equals_ascii_case_insensitive(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, [](char a, char b) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(a) == lower(b);
  });
}

}  // namespace

bool is_acceptable(std::string_view entry_path) {
  if (support::utf8::trim(entry_path).empty()) return false;
  if (entry_path.starts_with('/') || support::argument_text::breaks_lines(entry_path)) return false;
  bool first = true;
  std::size_t start = 0;
  // `<=` allows one last pass for the empty piece after a closing slash: "a/" gives "a", then ""
  // at start 2, and start 3 ends the loop.
  while (start <= entry_path.size()) {
    const auto end = std::min(entry_path.find('/', start), entry_path.size());
    const auto piece = entry_path.substr(start, end - start);
    start = end + 1;
    // Skipped before `first` changes, so "./.GIT/x" is refused while "a/.git" passes.
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return false;
    if (first && equals_ascii_case_insensitive(piece, ".git")) return false;
    first = false;
  }
  return true;
}

std::optional<Location> location_of(const fs::path& joined) {
  std::vector<fs::path> components;
  for (const auto& component : joined) {
    if (component.empty() || component == ".") continue;
    components.push_back(component);
  }
  // The root "/" alone, or a single relative name, has no folder around it.
  if (components.size() < 2) return std::nullopt;
  Location location;
  location.name = components.back();
  components.pop_back();
  // Joining starts from an empty path: "/a/b/" gives parent "/a" and name "b".
  for (const auto& component : components) location.parent /= component;
  return location;
}

std::expected<fs::path, std::string> canonical(const fs::path& path) {
  std::error_code error;
  auto resolved = fs::canonical(path, error);
  if (error) return std::unexpected(support::system_error_text(error.value()));
  return resolved;
}

bool is_inside(const fs::path& path, const fs::path& root) {
  auto inner = path.begin();
  for (const auto& component : root) {
    // Whole components are compared, so "/w/app2" is not inside "/w/app".
    if (inner == path.end() || *inner != component) return false;
    ++inner;
  }
  return true;
}

bool is_repository_internal(const fs::path& path, const repository::RepositorySummary& summary) {
  return is_inside(path, summary.git_directory) || is_inside(path, summary.git_common_directory);
}

}  // namespace quorvanta::working_tree::entry_paths
