#include "hosting/repository_slug.hpp"

#include <algorithm>

namespace quorvanta::hosting {
namespace {

bool valid_part(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_';
  });
}

}  // namespace

std::expected<std::string, std::string> validate_repository_slug(std::string_view slug) {
  const auto slash = slug.find('/');
  // No account's login begins with "-".
  if (slash != std::string_view::npos && valid_part(slug.substr(0, slash)) &&
      !slug.starts_with('-') && valid_part(slug.substr(slash + 1))) {
    return std::string(slug);  // a second "/" fails the part check
  }
  return std::unexpected(std::string("Unsupported GitHub repository mapping."));
}

}  // namespace quorvanta::hosting
