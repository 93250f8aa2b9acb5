#include "history/count_attributes.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "git_command/git_command.hpp"
#include "git_command/repository_programs.hpp"
#include "history/indexed_folders.hpp"
#include "support/files.hpp"
#include "support/user_directories.hpp"

namespace quorvanta::history {
namespace {

namespace fs = std::filesystem;
using repository::RepositoryError;

// One growing SHA-256; every part is written with its length so that no two
// different lists of parts give the same stream.
class Digest {
 public:
  Digest() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
  }
  void add(std::string_view part) {
    const auto size = fmt::format("{}:", part.size());
    EVP_DigestUpdate(context_.get(), size.data(), size.size());
    EVP_DigestUpdate(context_.get(), part.data(), part.size());
  }
  // The file's bytes, or a mark of its absence.
  void add_file(const fs::path& file) {
    add(file.native());
    if (auto bytes = support::files::read_all(file)) {
      add("present");
      add(*bytes);
    } else {
      add("absent");
    }
  }
  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> raw{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), raw.data(), &size);
    std::string text;
    for (unsigned int index = 0; index < size; ++index) text += fmt::format("{:02x}", raw[index]);
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

// The configuration entries ("name\nvalue") that change a diff or the
// attributes Git reads.
struct CountConfiguration {
  std::vector<std::string> entries;
  std::optional<std::string> attributes_file;
};

CountConfiguration count_configuration(const std::vector<git_command::ConfigEntry>& listing) {
  CountConfiguration configuration;
  for (const auto& entry : listing) {
    const auto& name = entry.key;
    const auto& value = entry.value;
    if (!(name.starts_with("diff.") || name.starts_with("core.") || name.starts_with("attr.")))
      continue;
    configuration.entries.push_back(name + '\n' + value);
    if (name == "core.attributesfile") configuration.attributes_file = value;
  }
  return configuration;
}

std::optional<fs::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

// The user's attributes file as Git finds it.
std::optional<fs::path> global_attributes_file(const CountConfiguration& configuration) {
  if (configuration.attributes_file) {
    const auto& named = *configuration.attributes_file;
    if (named.starts_with("~/")) {
      if (const auto home = support::home_directory()) return *home / named.substr(2);
    }
    return fs::path(named);
  }
  if (const auto xdg = environment_path("XDG_CONFIG_HOME")) return *xdg / "git" / "attributes";
  if (const auto home = environment_path("HOME")) return *home / ".config" / "git" / "attributes";
  return std::nullopt;
}

// Git reads a folder's `.gitattributes` from the work tree, and from the
// index only where the work tree has none: the index's entries, then the
// work tree's file in every indexed folder.
void add_tree_attributes(Digest& digest, const RepositoryLayout& layout, const IndexedTree& tree) {
  digest.add(tree.attribute_entries);
  if (!layout.worktree) return;
  for (const auto& folder : tree.folders) {
    digest.add_file(*layout.worktree / fs::path(folder) / ".gitattributes");
  }
}

// Loose references below `folder`, names and contents, in name order.
void add_loose_references(Digest& digest, const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_regular_file(error)) files.push_back(entry->path());
  }
  std::ranges::sort(files);
  for (const auto& file : files) digest.add_file(file);
}

// What changes the parents Git sees of a commit: the shallow list, grafts
// and replace references (unless Git is told to ignore them).
void add_parent_rewrites(Digest& digest, const RepositoryLayout& layout) {
  digest.add_file(layout.common_directory / "shallow");
  digest.add_file(layout.common_directory / "info" / "grafts");
  for (const char* name : {"GIT_NO_REPLACE_OBJECTS", "GIT_REPLACE_REF_BASE", "GIT_GRAFT_FILE",
                           "GIT_SHALLOW_FILE"}) {
    const char* value = std::getenv(name);
    digest.add(value ? std::string_view(value) : std::string_view("<unset>"));
  }
  const char* base = std::getenv("GIT_REPLACE_REF_BASE");
  const std::string replace_base = base && *base ? base : "refs/replace/";
  add_loose_references(digest, layout.common_directory / replace_base);
  if (auto packed = support::files::read_all(layout.common_directory / "packed-refs")) {
    std::string_view lines = *packed;
    while (!lines.empty()) {
      const auto end = lines.find('\n');
      const auto line = lines.substr(0, end);
      lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
      const auto space = line.find(' ');
      if (space != std::string_view::npos && line.substr(space + 1).starts_with(replace_base)) {
        digest.add(line);
      }
    }
  }
}

}  // namespace

std::expected<std::string, RepositoryError> count_attributes_digest(
    const RepositoryLayout& layout) {
  auto key = count_key(layout);
  if (!key) return std::unexpected(std::move(key.error()));
  return std::move(key->digest);
}

std::expected<CountKey, RepositoryError> count_key(const RepositoryLayout& layout) {
  auto listing = git_command::repository_configuration(layout.path);
  if (!listing) return std::unexpected(std::move(listing.error()));
  const auto configuration = count_configuration(*listing);

  Digest digest;
  for (const auto& entry : configuration.entries) digest.add(entry);
  for (const char* name : {"GIT_ATTR_NOSYSTEM", "GIT_ATTR_SOURCE"}) {
    const char* value = std::getenv(name);
    digest.add(value ? std::string_view(value) : std::string_view("<unset>"));
  }
  if (const auto global = global_attributes_file(configuration)) digest.add_file(*global);
  digest.add_file("/etc/gitattributes");
  digest.add_file(layout.git_directory / "info" / "attributes");
  digest.add_file(layout.common_directory / "info" / "attributes");
  add_parent_rewrites(digest, layout);

  // A bare repository has no work tree to read attributes from (and Git
  // lists no index there).
  if (!layout.worktree) return CountKey{digest.hex(), nullptr};
  auto tree = indexed_tree(layout);
  if (!tree) return std::unexpected(std::move(tree.error()));
  add_tree_attributes(digest, layout, *tree);
  return CountKey{digest.hex(),
                  std::make_shared<const std::vector<std::string>>(std::move(tree->folders))};
}

}  // namespace quorvanta::history
