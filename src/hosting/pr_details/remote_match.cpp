/*
 * Reduces a remote's URL to the repository path it names and compares that with the slug. A URL of
 * another host, scheme or shape gives no path and so never matches.
 */
#include "hosting/pr_details/remote_match.hpp"

#include <string>

#include "hosting/absolute_url.hpp"
#include "support/ascii.hpp"

namespace quorvanta::hosting::pr_details {
namespace {

constexpr std::string_view kHost = "github.com";
constexpr std::string_view kShortForm = "git@github.com:";

// The repository path the URL names, before trailing "/" and ".git" go.
std::optional<std::string> candidate_of(std::string_view url) {
  // The short form has no scheme, so it is handled before the URL parser sees it.
  if (url.starts_with(kShortForm)) return std::string(url.substr(kShortForm.size()));
  const auto parsed = parse_absolute_url(url);
  if (!parsed || parsed->host != kHost || parsed->port) return std::nullopt;
  if (parsed->scheme != "ssh" && parsed->scheme != "https") return std::nullopt;
  std::string_view path = parsed->path;
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(path);
}

}  // namespace

bool remote_matches(std::string_view url, std::string_view slug) {
  const auto candidate = candidate_of(url);
  if (!candidate) return false;
  // Slashes go first, since a trailing one would hide the ".git": "Octo/App.git/" becomes
  // "Octo/App.git", then "Octo/App", which matches "octo/app".
  std::string_view name = *candidate;
  while (name.ends_with('/')) name.remove_suffix(1);
  while (name.ends_with(".git")) name.remove_suffix(4);
  return support::ascii::equals_ignoring_case(name, slug);
}

}  // namespace quorvanta::hosting::pr_details
