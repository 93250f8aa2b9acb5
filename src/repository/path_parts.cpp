#include "repository/path_parts.hpp"

namespace quorvanta::repository {

std::vector<PathComponent> path_components(const std::string& path) {
  using Kind = PathComponent::Kind;
  std::vector<PathComponent> components;
  std::string_view rest(path);
  if (rest.starts_with('/')) components.push_back({Kind::Root, {}});
  bool first = true;
  while (!rest.empty()) {
    const auto separator = rest.find('/');
    const auto part = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
    if (part.empty()) continue;
    if (part == ".") {
      if (first && components.empty()) components.push_back({Kind::CurrentDirectory, {}});
    } else if (part == "..") {
      components.push_back({Kind::ParentDirectory, {}});
    } else {
      components.push_back({Kind::Name, part});
    }
    first = false;
  }
  return components;
}

bool same_path(const std::filesystem::path& left, const std::filesystem::path& right) {
  return path_components(left.native()) == path_components(right.native());
}

std::optional<std::string> last_name(const std::filesystem::path& path) {
  const auto components = path_components(path.native());
  if (components.empty() || components.back().kind != PathComponent::Kind::Name)
    return std::nullopt;
  return std::string(components.back().text);
}

}  // namespace quorvanta::repository
