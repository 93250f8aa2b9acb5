/*
 * Collects skill and command files from a list of base directories into one Catalog, which drops
 * any name it already holds. The order of the calls in discover therefore decides which file wins:
 * base directories from the working directory outwards, then the source folders within each, then
 * the fixed entries. Each discover_ helper walks one source folder with visit_files, works out a
 * name from the front matter, the path or the plugin manifest, and offers the result. Files that
 * cannot be read or named are skipped without an error.
 */
#include <cstdlib>
#include <unordered_set>

#include "agent_command_catalog/agent_command_catalog.hpp"
#include "support/files.hpp"
#include "support/path_components.hpp"
#include "support/utf8.hpp"

namespace quorvanta::agent_command_catalog {
namespace {

namespace fs = std::filesystem;

// Files this many directory levels below a source directory are still found.
constexpr std::size_t kMaxDepth = 8;

// The entries found so far and the names they took: the first under a name wins.
class Catalog {
 public:
  // Skills and commands share one set of names, so a skill "deploy" hides a command "deploy" that
  // is offered later.
  void offer(std::string name, const fs::path& path, std::optional<std::string> description,
             std::string_view kind) {
    // insert copies the name, which is then still whole when it is moved into the entry below.
    if (name.empty() || !names_.insert(name).second) return;
    entries_.push_back(LocalAgentCommand{std::move(name), support::utf8::path_text(path),
                                         std::move(description), std::string(kind)});
  }
  // Moves the list out while the names stay taken, so call it once, after the last offer.
  std::vector<LocalAgentCommand> take() { return std::move(entries_); }

 private:
  std::vector<LocalAgentCommand> entries_;
  std::unordered_set<std::string> names_;
};

// The file's content when it is UTF-8 text.
std::optional<std::string> read_text(const fs::path& file) {
  auto text = support::files::read_all(file);
  if (!text || !support::utf8::is_valid(*text)) return std::nullopt;
  return std::move(*text);
}

// The components of a relative path, without "." and empty ones.
std::vector<fs::path> components(const fs::path& relative) {
  // "a/./b/" gives "a" and "b". The root stays as a component of its own: "/home/me" gives "/",
  // "home" and "me", which parent_of relies on.
  std::vector<fs::path> parts;
  for (const auto& part : relative) {
    if (!part.empty() && part.native() != ".") parts.push_back(part);
  }
  return parts;
}

// The components joined by ":", those that are not UTF-8 left out.
std::string colon_name(const fs::path& relative) {
  // "git/review" becomes "git:review". A path of just "." gives an empty name, which
  // Catalog::offer turns away.
  std::string name;
  for (const auto& part : components(relative)) {
    if (!support::utf8::is_valid(part.native())) continue;
    if (!name.empty()) name += ':';
    name += part.native();
  }
  return name;
}

// The directory three levels below the plugin cache on the file's path: the
// plugin's own directory (cache/<marketplace>/<plugin>/<version>).
std::optional<fs::path> plugin_directory(const fs::path& cache, const fs::path& file) {
  const auto parts = components(file.lexically_relative(cache));
  // Three directories and at least the file itself are needed. m/p/1.0/skills/tidy/SKILL.md has
  // six parts and gives cache/m/p/1.0; m/p/SKILL.md has three and gives none.
  if (parts.size() < 4) return std::nullopt;
  return cache / parts[0] / parts[1] / parts[2];
}

// The top-level `name` string of the plugin's `.claude-plugin/plugin.json`.
std::optional<std::string> plugin_name(const fs::path& plugin) {
  const auto text = support::files::read_all(plugin / ".claude-plugin/plugin.json");
  if (!text) return std::nullopt;
  // Malformed JSON yields a discarded value instead of an exception, and the object check below
  // rejects that as well.
  const auto manifest = Json::parse(*text, nullptr, false);
  if (!manifest.is_object()) return std::nullopt;
  const auto name = manifest.find("name");
  if (name == manifest.end() || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}

void discover_skills(Catalog& catalog, const fs::path& source) {
  visit_files(source, 0, [&](const fs::path& file) {
    if (file.filename() != "SKILL.md") return;
    const auto text = read_text(file);
    if (!text) return;
    auto name = frontmatter_value(*text, "name");
    // Without a name in the front matter the folders supply it: git/review/SKILL.md becomes
    // "git:review". A SKILL.md lying directly in the source folder then has no name and is left
    // out.
    if (!name) name = colon_name(file.parent_path().lexically_relative(source));
    catalog.offer(std::move(*name), file, frontmatter_value(*text, "description"), "skill");
  });
}

void discover_claude_commands(Catalog& catalog, const fs::path& source) {
  visit_files(source, 0, [&](const fs::path& file) {
    if (file.extension() != ".md") return;
    const auto text = read_text(file);
    if (!text) return;
    auto relative = file.lexically_relative(source);
    // Removes only the last extension, so git/fix.v2.md becomes "git:fix.v2". A command's name
    // comes from its path alone; the front matter adds just the description.
    relative.replace_extension();
    catalog.offer(colon_name(relative), file, frontmatter_value(*text, "description"), "command");
  });
}

void discover_plugin_skills(Catalog& catalog, const fs::path& cache) {
  visit_files(cache, 0, [&](const fs::path& file) {
    if (file.filename() != "SKILL.md") return;
    const auto text = read_text(file);
    if (!text) return;
    const auto folder = support::utf8::path_text(file.parent_path().filename());
    std::optional<std::string> plugin;
    // The plugin's name is optional here: a file too high in the cache, or a missing, unreadable
    // or blank manifest name, leaves it unset and the skill is still listed.
    if (const auto directory = plugin_directory(cache, file)) {
      if (auto name = plugin_name(*directory)) {
        const auto trimmed = support::utf8::trim(*name);
        if (!trimmed.empty()) plugin = std::string(trimmed);
      }
    }
    std::string name = folder;
    // For plugin "kit" and folder "tidy" the name is "kit:tidy", or "kit:clean" if the front
    // matter says "clean". Without a plugin name the bare folder name stands and the front
    // matter's name is not used.
    if (plugin) name = *plugin + ":" + frontmatter_value(*text, "name").value_or(folder);
    catalog.offer(std::move(name), file, frontmatter_value(*text, "description"), "skill");
  });
}

void discover_plugin_commands(Catalog& catalog, const fs::path& cache) {
  visit_files(cache, 0, [&](const fs::path& file) {
    if (file.extension() != ".md") return;
    // The nearest folder named `commands` inside the cache holds the command.
    const auto parts = components(file.lexically_relative(cache));
    // Also keeps the size() - 1 below from wrapping around.
    if (parts.empty()) return;
    std::size_t commands = parts.size();
    // Searches from the deepest folder up. The decrement in the condition skips the file name and
    // stops after index 0 without wrapping. In m/p/1.0/commands/db/commands/reset.md the search
    // starts at index 5, which matches, so the command is "reset" and not "db:commands:reset".
    for (std::size_t index = parts.size() - 1; index-- > 0;) {
      if (parts[index] == "commands") {
        commands = index;
        break;
      }
    }
    if (commands == parts.size()) return;
    const auto directory = plugin_directory(cache, file);
    if (!directory) return;
    const auto plugin = plugin_name(*directory);  // untrimmed, possibly empty
    // Unlike a plugin skill, a plugin command is dropped when its manifest gives no name.
    if (!plugin) return;
    const auto text = read_text(file);
    if (!text) return;

    fs::path relative;
    for (std::size_t index = commands + 1; index < parts.size(); ++index) relative /= parts[index];
    relative.replace_extension();
    std::string command = support::utf8::path_text(relative);
    // Turns the part below the commands folder into a name: db/reset.md gives "db:reset".
    // Backslashes are replaced too, whichever separator the platform uses.
    for (char& c : command) {
      if (c == '/' || c == '\\') c = ':';
    }
    catalog.offer(*plugin + ":" + command, file, frontmatter_value(*text, "description"),
                  "command");
  });
}

// `path` without its last component; none for a root or an empty path.
std::optional<fs::path> parent_of(const fs::path& path) {
  // Works on components so that a trailing slash doesn't count as a level: "/home/me/" gives
  // "/home", where parent_path would give "/home/me".
  auto parts = components(path);
  if (parts.empty() || (parts.size() == 1 && parts.front().has_root_directory())) {
    return std::nullopt;
  }
  parts.pop_back();
  // A relative path with one component gives an empty path, not none; the next call on that empty
  // path gives none, which ends the walk in base_directories.
  fs::path parent;
  for (const auto& part : parts) parent /= part;
  return parent;
}

// The working directory and its ancestors up to the home directory (or the
// root), then the home directory once more.
std::vector<fs::path> base_directories(const fs::path& cwd) {
  std::optional<fs::path> home;
  if (const char* value = std::getenv("HOME")) home = fs::path(value);
  std::vector<fs::path> directories;
  for (std::optional<fs::path> directory = cwd; directory; directory = parent_of(*directory)) {
    // Added before the test for home, so home itself is part of the walk. From /home/me/work/app
    // with HOME=/home/me the list is that directory, /home/me/work, /home/me, and /home/me again.
    directories.push_back(*directory);
    if (home && support::same_components(*directory, *home)) break;
  }
  // Needed when the working directory lies outside home, as the walk then ends at the root without
  // meeting it. Otherwise the second visit finds its names already taken.
  if (home) directories.push_back(*home);
  return directories;
}

}  // namespace

void to_json(Json& json, const LocalAgentCommand& command) {
  json = Json::object();
  json["name"] = command.name;
  json["path"] = command.path;
  // Written as null when missing, so the key is present in every entry.
  json["description"] = command.description ? Json(*command.description) : Json(nullptr);
  json["kind"] = command.kind;
}

void visit_files(const fs::path& directory, std::size_t depth,
                 const std::function<void(const fs::path&)>& visit) {
  // The start is depth 0, so a directory at depth 8 is still listed and one at depth 9 is not.
  if (depth > kMaxDepth) return;
  std::error_code error;
  // Many of the folders asked for may not exist; the error code turns that into an early return
  // instead of an exception.
  fs::directory_iterator entries(directory, error);
  if (error) return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return;
    // Kept apart from the listing's error: a failure here skips one entry, while a failed
    // increment ends the listing of this directory.
    std::error_code type_error;
    // Doesn't follow links, so a link is neither a file nor a directory here and cannot lead the
    // walk in a circle. The start directory may itself be a link, since the iterator opens its
    // target.
    const auto status = entries->symlink_status(type_error);
    if (type_error) continue;
    if (fs::is_regular_file(status)) {
      visit(entries->path());
    } else if (fs::is_directory(status)) {
      visit_files(entries->path(), depth + 1, visit);
    }
  }
}

std::vector<LocalAgentCommand> discover(std::string_view provider, const fs::path& cwd) {
  const bool claude = provider == "claude";
  if (!claude && provider != "codex") return {};
  Catalog catalog;
  // All sources of one directory are read before the next directory, so a plugin command near the
  // working directory beats a skill of the same name further out.
  for (const auto& directory : base_directories(cwd)) {
    if (claude) {
      const auto base = directory / ".claude";
      discover_skills(catalog, base / "skills");
      discover_claude_commands(catalog, base / "commands");
      discover_plugin_skills(catalog, base / "plugins/cache");
      discover_plugin_commands(catalog, base / "plugins/cache");
    } else {
      discover_skills(catalog, directory / ".agents/skills");
      discover_skills(catalog, directory / ".codex/skills");
    }
  }
  // Offered last, so a file found under the name "plugin" or "reload-plugins" takes the place of
  // the fixed entry.
  if (claude) {
    catalog.offer("plugin", {}, "Manage Claude plugin marketplaces and installed plugins",
                  "command");
    catalog.offer("reload-plugins", {}, "Reload installed plugins, skills, and commands",
                  "command");
  }
  return catalog.take();
}

}  // namespace quorvanta::agent_command_catalog
