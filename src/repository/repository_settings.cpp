/*
 * Converts repository settings between JSON text and RepositorySettings and carries that text to
 * and from disk. Loading checks that the file can be looked at, reads it whole and parses it;
 * saving makes the parent folder, builds the text and only then writes. Parsing and building stop
 * at the first problem and return it as a string, which the load and save functions wrap as a
 * settings_read or settings_write error.
 */
#include "repository/repository_settings.hpp"

#include <sys/stat.h>

#include "repository/records.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
namespace json = support::json;

// Two layers tell the outcomes apart: the outer expected fails on a value of the wrong type, while
// an empty inner optional means there is no path.
std::expected<std::optional<fs::path>, std::string> read_optional_path(const Json& object,
                                                                       std::string_view key) {
  auto text = json::optional_string(object, key);
  if (!text)
    return std::unexpected(json::describe(json::FieldProblem::WrongType, key, "a path or null"));
  if (!*text) return std::optional<fs::path>{};
  return std::optional<fs::path>(fs::path(**text));
}

std::expected<std::vector<fs::path>, std::string> read_paths(const Json& object,
                                                             std::string_view key) {
  std::vector<fs::path> paths;
  const auto found = object.find(key);
  // A missing key gives an empty list, but an explicit null is not an array and is refused below,
  // unlike in read_optional_path.
  if (found == object.end()) return paths;
  const auto wrong = json::describe(json::FieldProblem::WrongType, key, "a list of paths");
  if (!found->is_array()) return std::unexpected(wrong);
  for (const auto& item : *found) {
    // One bad item refuses the whole list: ["/a", 3] gives the error, not a list holding "/a".
    if (!item.is_string()) return std::unexpected(wrong);
    paths.emplace_back(item.get<std::string>());
  }
  return paths;
}

std::expected<Json, std::string> optional_path_json(const std::optional<fs::path>& path) {
  if (!path) return Json(nullptr);
  return path_json(*path);
}

std::expected<Json, std::string> paths_json(const std::vector<fs::path>& paths) {
  Json list = Json::array();
  for (const auto& path : paths) {
    auto item = path_json(path);
    // The failed item already has this function's return type, so it carries the path error out
    // unchanged.
    if (!item) return item;
    list.push_back(std::move(*item));
  }
  return list;
}

}  // namespace

std::expected<RepositorySettings, std::string> parse_repository_settings(std::string_view text) {
  auto document = json::parse_strict(text);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) {
    return std::unexpected(std::string("invalid type: expected struct RepositorySettings"));
  }
  RepositorySettings settings;
  // Text without a version gets 0, not the struct's default of kSettingsVersion, so settings that
  // never stated one stay distinguishable.
  auto version = json::field<std::uint32_t>(*document, "version", 0u);
  if (!version) return std::unexpected(version.error());
  settings.version = *version;
  auto last = read_optional_path(*document, "lastRepository");
  if (!last) return std::unexpected(last.error());
  settings.last_repository = std::move(*last);
  auto recent = read_paths(*document, "recentPaths");
  if (!recent) return std::unexpected(recent.error());
  settings.recent_paths = std::move(*recent);
  auto open = read_paths(*document, "openPaths");
  if (!open) return std::unexpected(open.error());
  settings.open_paths = std::move(*open);
  auto active = read_optional_path(*document, "activeRepository");
  if (!active) return std::unexpected(active.error());
  settings.active_repository = std::move(*active);
  return settings;
}

std::expected<std::string, std::string> write_repository_settings(
    const RepositorySettings& settings) {
  // Every path is converted before the document is started, because each conversion can fail.
  auto last = optional_path_json(settings.last_repository);
  if (!last) return std::unexpected(last.error());
  auto recent = paths_json(settings.recent_paths);
  if (!recent) return std::unexpected(recent.error());
  auto open = paths_json(settings.open_paths);
  if (!open) return std::unexpected(open.error());
  auto active = optional_path_json(settings.active_repository);
  if (!active) return std::unexpected(active.error());
  Json document = Json::object();
  document["version"] = settings.version;
  document["lastRepository"] = std::move(*last);
  document["recentPaths"] = std::move(*recent);
  document["openPaths"] = std::move(*open);
  document["activeRepository"] = std::move(*active);
  return json::to_pretty_text(document);
}

std::expected<RepositorySettings, RepositoryError> load_repository_settings(const fs::path& file) {
  struct stat info {};
  // The defaults returned here carry version kSettingsVersion, whereas a readable file lacking the
  // key loads as version 0.
  if (::stat(file.c_str(), &info) != 0) return RepositorySettings{};
  auto text = support::files::read_all(file);
  if (!text) return std::unexpected(RepositoryError::settings_read(text.error()));
  auto settings = parse_repository_settings(*text);
  if (!settings) return std::unexpected(RepositoryError::settings_read(settings.error()));
  return std::move(*settings);
}

std::expected<void, RepositoryError> save_repository_settings(const fs::path& file,
                                                              const RepositorySettings& settings) {
  // A bare name such as "repositories.json" has an empty parent path and is refused before
  // anything is created.
  if (!file.has_parent_path()) {
    return std::unexpected(RepositoryError::settings_write("missing parent directory"));
  }
  if (auto created = support::files::create_private_directories(file.parent_path()); !created) {
    return std::unexpected(RepositoryError::settings_write(created.error()));
  }
  // The text is complete before the file is touched, so a path that cannot be written as JSON
  // leaves the saved settings as they were.
  auto text = write_repository_settings(settings);
  if (!text) return std::unexpected(RepositoryError::settings_write(text.error()));
  fs::path temporary = file;
  // For repositories.json this gives repositories.tmp in the same folder, which keeps the rename
  // within one directory. The name is the same for every save, so saves of one file must not
  // overlap.
  temporary.replace_extension(".tmp");
  if (auto written = support::files::write_replacing(file, temporary, *text, 0600); !written) {
    return std::unexpected(RepositoryError::settings_write(written.error()));
  }
  return {};
}

}  // namespace quorvanta::repository
