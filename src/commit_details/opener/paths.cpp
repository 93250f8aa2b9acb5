#include "commit_details/opener/paths.hpp"

#include <array>
#include <cstdlib>
#include <utility>

#include "support/argument_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::opener {
namespace {

constexpr std::string_view kOutside = "selected file path is outside the repository worktree";

// Only plain names: no ".." anywhere and no leading "."; empty segments and
// later "." segments are separators, not components.
bool has_only_plain_names(std::string_view file_path) {
  std::size_t start = 0;
  while (start <= file_path.size()) {
    const auto slash = file_path.find('/', start);
    const auto segment = file_path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") return false;
    if (segment == "." && start == 0) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

bool is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto inner = path.begin();
  for (auto outer = root.begin(); outer != root.end(); ++outer, ++inner) {
    // A trailing separator shows up as an empty last component.
    if (outer->empty() && std::next(outer) == root.end()) return true;
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

std::expected<std::filesystem::path, RepositoryError> resolve_worktree_path(
    const std::filesystem::path& root, std::string_view file_path) {
  // A NUL would cut the path short where it becomes a C string.
  if (auto refused = support::argument_text::line_breaking(file_path, "file path")) {
    return std::unexpected(RepositoryError::refused(std::move(*refused)));
  }
  if (std::filesystem::path(file_path).is_absolute() || !has_only_plain_names(file_path)) {
    return std::unexpected(RepositoryError::refused(std::string(kOutside)));
  }
  std::error_code error;
  const auto canonical_root = std::filesystem::canonical(root, error);
  if (error) return std::unexpected(RepositoryError::refused(error.message()));
  const auto joined = canonical_root / std::filesystem::path(file_path);
  auto resolved = std::filesystem::canonical(joined, error);
  if (error) resolved = joined;
  if (!is_within(resolved, canonical_root)) return std::unexpected(RepositoryError::refused(std::string(kOutside)));
  return resolved;
}

std::expected<std::filesystem::path, RepositoryError> resolve_worktree_file(
    const std::filesystem::path& root, std::string_view file_path) {
  auto resolved = resolve_worktree_path(root, file_path);
  if (!resolved) return resolved;
  std::error_code error;
  const auto status = std::filesystem::status(*resolved, error);
  if (error || !std::filesystem::exists(status)) {
    return std::unexpected(
        RepositoryError::refused("this file no longer exists in the current checkout: " + std::string(file_path)));
  }
  if (!std::filesystem::is_regular_file(status)) {
    return std::unexpected(
        RepositoryError::refused("the current checkout path is not a file: " + std::string(file_path)));
  }
  return resolved;
}

std::expected<std::filesystem::path, RepositoryError> resolve_local_file(std::string_view path) {
  if (auto refused = support::argument_text::line_breaking(path, "local file path")) {
    return std::unexpected(RepositoryError::refused(std::move(*refused)));
  }
  std::filesystem::path local(path);
  if (path.starts_with("~/")) {
    auto home = environment_value("HOME");
    if (!home) home = environment_value("USERPROFILE");
    if (!home) return std::unexpected(RepositoryError::refused("home directory is unavailable"));
    local = std::filesystem::path(*home) / std::filesystem::path(path.substr(2));
  }
  if (!local.is_absolute()) return std::unexpected(RepositoryError::refused("local file paths must be absolute"));
  std::error_code error;
  auto canonical = std::filesystem::canonical(local, error);
  if (error) return std::unexpected(RepositoryError::refused("the linked local file does not exist"));
  if (!std::filesystem::is_regular_file(canonical, error)) {
    return std::unexpected(RepositoryError::refused("the linked local path is not a file"));
  }
  return canonical;
}

std::optional<std::string> image_mime_type(const std::filesystem::path& path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
      {"apng", "image/apng"},
      {"avif", "image/avif"},
      {"gif", "image/gif"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
  }};
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!support::utf8::is_valid(extension)) return std::nullopt;
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return std::string(type);
  }
  return std::nullopt;
}

}  // namespace quorvanta::commit_details::opener
