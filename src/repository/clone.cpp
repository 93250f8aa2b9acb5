#include "repository/clone.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "git_command/cancellable.hpp"
#include "repository/inspection.hpp"
#include "repository/path_parts.hpp"
#include "support/argument_text.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using support::utf8::path_text;

bool anything_at(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::expected<std::string, RepositoryError> clean_clone_url(std::string_view url) {
  const auto trimmed = support::utf8::trim(url);
  if (trimmed.empty()) return std::unexpected(RepositoryError::refused("enter a repository URL"));
  // Git would read such a URL as one of its own options.
  if (trimmed.starts_with('-')) {
    return std::unexpected(
        RepositoryError::refused("enter a repository URL that does not begin with \"-\""));
  }
  return std::string(trimmed);
}

constexpr std::size_t kLongestFolderName = 255;

std::expected<std::string, RepositoryError> clean_clone_directory_name(std::string_view name) {
  const std::string trimmed(support::utf8::trim(name));
  if (trimmed.empty())
    return std::unexpected(RepositoryError::refused("enter a destination folder name"));
  const auto components = path_components(trimmed);
  // The folder is opened and shown by its name as text once Git made it.
  if (components.size() != 1 || components.front().kind != PathComponent::Kind::Name ||
      support::argument_text::breaks_lines(trimmed) || !support::utf8::is_valid(trimmed)) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("invalid destination folder name `{}`", trimmed)));
  }
  // No file system here holds a longer name in one component.
  if (trimmed.size() > kLongestFolderName) {
    return std::unexpected(RepositoryError::refused(
        fmt::format("the destination folder name is longer than {} bytes", kLongestFolderName)));
  }
  return trimmed;
}

std::expected<fs::path, RepositoryError> clone_target(const fs::path& parent,
                                                      std::string_view directory_name) {
  if (auto refusal =
          support::argument_text::line_breaking(parent.native(), "clone destination parents")) {
    return std::unexpected(RepositoryError::refused(*refusal));
  }
  // A relative parent would be resolved against wherever the program runs.
  if (!parent.is_absolute()) {
    return std::unexpected(RepositoryError::refused(
        "clone destination parent is not an absolute path: " + path_text(parent)));
  }
  struct stat info {};
  if (::stat(parent.c_str(), &info) != 0)
    return std::unexpected(RepositoryError::path_not_found(parent));
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(RepositoryError::refused(
        "clone destination parent is not a directory: " + path_text(parent)));
  }
  auto name = clean_clone_directory_name(directory_name);
  if (!name) return std::unexpected(name.error());
  std::error_code error;
  auto canonical = fs::canonical(parent, error);
  if (error)
    return std::unexpected(RepositoryError::refused(support::system_error_text(error.value())));
  return canonical / *name;
}

std::expected<CloneRepositoryResult, RepositoryError> clone_repository(
    std::string_view url, const fs::path& parent, std::string_view directory_name) {
  auto cleaned_url = clean_clone_url(url);
  if (!cleaned_url) return std::unexpected(cleaned_url.error());
  auto destination = clone_target(parent, directory_name);
  if (!destination) return std::unexpected(destination.error());
  if (anything_at(*destination)) {
    return std::unexpected(
        RepositoryError::refused("clone destination already exists: " + path_text(*destination)));
  }
  auto output = git_command::run_cancellable_path_arg_operation(
      *destination, {"clone", "--progress", "--", *cleaned_url}, *destination, false);
  if (!output) return std::unexpected(output.error());
  auto summary = open_repository(*destination);
  if (!summary) return std::unexpected(summary.error());
  return CloneRepositoryResult{std::move(*summary), std::move(*output)};
}

}  // namespace quorvanta::repository
