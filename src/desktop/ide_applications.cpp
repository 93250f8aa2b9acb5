/*
 * Finds known editors by walking PATH for each table row and collects them in a map keyed by the
 * path found, which both removes duplicates and sorts the list. A configured program is then
 * matched against that list by canonical path, so different spellings and symbolic links of one
 * file compare equal. Opening a repository is independent of the discovery: it starts whatever
 * program name it is given, after asking the lookup for the working tree.
 */
#include "desktop/ide_applications.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <system_error>

#include "desktop/detached_launch.hpp"
#include "support/utf8.hpp"

namespace quorvanta::desktop {
namespace {

struct IdeTableRow {
  std::string_view name;
  std::string_view executable;
};

constexpr std::array<IdeTableRow, 8> kIdeTable = {{
    {"Visual Studio Code", "code"},
    {"Cursor", "cursor"},
    {"VSCodium", "codium"},
    {"Zed", "zed"},
    {"Sublime Text", "subl"},
    {"IntelliJ IDEA", "idea"},
    {"WebStorm", "webstorm"},
    {"Rider", "rider"},
}};

// The error_code overload keeps a directory that cannot be searched from throwing; such a path
// counts as missing.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The first PATH directory, in order, where the executable exists. An empty
// directory means the working directory.
std::optional<std::filesystem::path> find_candidate(std::string_view path_value,
                                                    std::string_view executable) {
  std::size_t start = 0;
  while (true) {
    // The last directory has no ':' after it, so npos is cut down to the text's size, which also
    // ends the loop. "/a::/b" gives "/a", "" and "/b"; joined with "code", the empty one becomes
    // the relative path "code".
    const auto end = std::min(path_value.find(':', start), path_value.size());
    const auto candidate =
        std::filesystem::path(std::string(path_value.substr(start, end - start))) / executable;
    if (path_exists(candidate)) return candidate;
    if (end == path_value.size()) return std::nullopt;
    start = end + 1;
  }
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return resolved;
}

}  // namespace

void to_json(Json& json, const IdeApplication& application) {
  json = Json::object();
  json["name"] = application.name;
  json["path"] = application.path;
  if (!application.aliases.empty()) json["aliases"] = application.aliases;
}

std::vector<IdeApplication> installed_ide_applications() {
  std::map<std::string, IdeApplication> found;
  for (const auto& row : kIdeTable) {
    const char* path_value = std::getenv("PATH");
    if (path_value == nullptr) continue;
    const auto candidate = find_candidate(support::utf8::decode_lossy(path_value), row.executable);
    if (!candidate || !path_exists(*candidate)) continue;
    std::string key = candidate->native();
    // When the key is already present, try_emplace keeps the earlier row's entry.
    found.try_emplace(key, IdeApplication{std::string(row.name), key, {}});
  }
  std::vector<IdeApplication> applications;
  applications.reserve(found.size());
  for (auto& [path, application] : found) applications.push_back(std::move(application));
  return applications;
}

std::vector<IdeApplication> list_installed_ide_applications(
    const std::optional<std::string>& configured_path, const ProgramResolver& resolve) {
  auto applications = installed_ide_applications();
  // From here on each failure (no usable setting, nothing resolved, no canonical path) falls back
  // to the plain discovery, since an alias is only an addition to it.
  if (!configured_path || support::utf8::trim(*configured_path).empty()) return applications;
  const auto resolved = resolve(*configured_path);
  if (!resolved) return applications;
  const auto configured = canonical_path(*resolved);
  if (!configured) return applications;

  IdeApplication* match = nullptr;
  std::size_t matches = 0;
  for (auto& application : applications) {
    // `configured` holds a value here, so a discovered program whose own path cannot be resolved
    // gives an empty optional and does not match.
    if (canonical_path(application.path) == configured) {
      match = &application;
      ++matches;
    }
  }
  // Two discovered names may link to one file, and then nothing tells which of them was meant, so
  // no alias is added. `match` still points into the vector because nothing was inserted after it
  // was set.
  if (matches == 1) match->aliases.push_back(*configured_path);
  return applications;
}

std::expected<void, repository::RepositoryError> open_repository_in_ide(
    const std::string& path, std::string_view ide_path, const WorktreeLookup& worktree_of) {
  using repository::RepositoryError;
  // Checked before the lookup, so a missing setting is reported without consulting the repository.
  const auto program = support::utf8::trim(ide_path);
  if (program.empty()) {
    return std::unexpected(
        RepositoryError::refused("configure an IDE command or application path first"));
  }
  auto worktree = worktree_of(path);
  if (!worktree) return std::unexpected(std::move(worktree.error()));
  // The result has two layers: the outer one carries the repository's error, the inner one is
  // empty for a repository without a working tree.
  if (!*worktree) {
    return std::unexpected(
        RepositoryError::refused("bare repositories cannot be opened in an IDE"));
  }
  support::ProcessSpec spec;
  spec.program = std::string(program);
  spec.arg(std::move(**worktree).native());
  if (auto started = launch_detached(std::move(spec)); !started) {
    return std::unexpected(RepositoryError::refused("could not open IDE: " + started.error()));
  }
  return {};
}

}  // namespace quorvanta::desktop
