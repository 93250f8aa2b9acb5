#include "history/count_attributes.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "git_command/git_command.hpp"
#include "git_command/repository_programs.hpp"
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
  for (const auto& [scope, origin, name, value] : listing) {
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

struct IndexStamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const IndexStamp&, const IndexStamp&) = default;
};

std::optional<IndexStamp> index_stamp(const fs::path& index) {
  struct stat info {};
  if (::stat(index.c_str(), &info) != 0) return std::nullopt;
  return IndexStamp{info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, info.st_ino};
}

// The `.gitattributes` entries of the index (`ls-files -s` lines), kept per
// index file while its stamp holds. A handful of repositories at most.
class IndexedAttributes {
 public:
  std::expected<std::string, RepositoryError> entries(const RepositoryLayout& layout) {
    const auto index = layout.git_directory / "index";
    std::optional<IndexStamp> stamp;
    if (std::getenv("GIT_INDEX_FILE") == nullptr) stamp = index_stamp(index);
    if (stamp) {
      std::lock_guard lock(mutex_);
      if (const auto found = kept_.find(index.native());
          found != kept_.end() && found->second.stamp == *stamp) {
        return found->second.entries;
      }
    }
    auto listed = git_command::run_stdout_bytes(
        layout.path, {"ls-files", "-z", "-s", "--full-name", "--", ":(top,glob)**/.gitattributes"});
    if (!listed) return listed;
    if (stamp) {
      std::lock_guard lock(mutex_);
      if (kept_.size() >= kKeptIndexes || listed->size() > kKeptEntryBytes) kept_.clear();
      if (listed->size() <= kKeptEntryBytes) kept_[index.native()] = {*stamp, *listed};
    }
    return listed;
  }

 private:
  static constexpr std::size_t kKeptIndexes = 8;
  static constexpr std::size_t kKeptEntryBytes = 256u << 10;
  struct Kept {
    IndexStamp stamp;
    std::string entries;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
};

IndexedAttributes& indexed_attributes() {
  static IndexedAttributes kept;
  return kept;
}

// Git reads a directory's `.gitattributes` from the work tree, and from the
// index only where the work tree has none.
void add_tree_attributes(Digest& digest, const RepositoryLayout& layout, std::string_view entries) {
  bool root_listed = false;
  while (!entries.empty()) {
    const auto end = entries.find('\0');
    const auto entry = entries.substr(0, end);
    entries = end == std::string_view::npos ? std::string_view{} : entries.substr(end + 1);
    // "<mode> <blob> <stage>\t<path>"
    const auto tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    const auto path = entry.substr(tab + 1);
    root_listed = root_listed || path == ".gitattributes";
    digest.add(entry);
    if (layout.worktree) digest.add_file(*layout.worktree / fs::path(std::string(path)));
  }
  if (!root_listed && layout.worktree) digest.add_file(*layout.worktree / ".gitattributes");
}

}  // namespace

std::expected<std::string, RepositoryError> count_attributes_digest(
    const RepositoryLayout& layout) {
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

  // A bare repository has no work tree to read attributes from (and Git
  // lists no index there).
  if (!layout.worktree) return digest.hex();
  auto indexed = indexed_attributes().entries(layout);
  if (!indexed) return std::unexpected(std::move(indexed.error()));
  add_tree_attributes(digest, layout, *indexed);
  return digest.hex();
}

}  // namespace quorvanta::history
