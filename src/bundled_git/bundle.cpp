/*
 * Accepts a Git installation shipped with the application and prepares commands to run from it.
 * Loading resolves the directory, compares the bundle's own metadata with the manifest given by
 * the caller, and then checks that each required component exists, has the right kind and resolves
 * to a place inside the bundle. Only a directory that passes all of this becomes a `Bundle`, whose
 * paths are then used to fill the environment of a command. Failures are returned as text, several
 * of them telling the user what to do next.
 */
#include <cstdlib>

#include "bundled_git/bundled_git.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/search_path.hpp"
#include "support/utf8.hpp"

namespace quorvanta::bundled_git {
namespace {

// Used twice: as the key looked up in the manifest and as the value the bundle's metadata must
// carry.
constexpr std::string_view kTarget = "linux-x64";
constexpr std::string_view kMetadataFile = "quorvanta-bundle.json";

struct Metadata {
  std::uint32_t schema_version;
  std::string target;
  std::string artifact_sha256;
};

// Checks only that the fields are there and have the right types. A `schemaVersion` of 2 decodes
// normally and is turned down later by `Bundle::load`; keys not looked up here are ignored.
std::optional<Metadata> decode_metadata(std::string_view bytes) {
  const auto json = support::json::parse_strict(bytes);
  if (!json || !json->is_object()) return std::nullopt;
  const auto schema = json->find("schemaVersion");
  const auto target = json->find("target");
  const auto digest = json->find("artifactSha256");
  // Each iterator must be compared with `end()` before it is dereferenced below.
  if (schema == json->end() || target == json->end() || digest == json->end()) return std::nullopt;
  const auto version = support::json::as_unsigned<std::uint32_t>(*schema);
  if (!version || !target->is_string() || !digest->is_string()) return std::nullopt;
  return Metadata{*version, target->get<std::string>(), digest->get<std::string>()};
}

// Follows `targets`, then the entry for `kTarget`, then `sha256`. A gap or a wrong type at any
// step gives no digest, which the caller reports as an unsupported target.
std::optional<std::string> pinned_digest(std::string_view manifest) {
  const auto json = support::json::parse_strict(manifest);
  if (!json || !json->is_object()) return std::nullopt;
  const auto targets = json->find("targets");
  if (targets == json->end() || !targets->is_object()) return std::nullopt;
  const auto target = targets->find(kTarget);
  if (target == targets->end() || !target->is_object()) return std::nullopt;
  const auto digest = target->find("sha256");
  if (digest == target->end() || !digest->is_string()) return std::nullopt;
  return digest->get<std::string>();
}

struct Requirement {
  std::string_view relative;
  bool directory;
};
// Checked in this order; the first failure is the one reported.
constexpr Requirement kRequiredContent[] = {
    {"bin/git", false},
    {"libexec/git-core", true},
    {"share/git-core/templates", true},
    {"libexec/git-core/git-remote-https", false},
    {"etc/gitconfig", false},
    {"bin", true},
    {"libexec/git-core", true},
    {"ssl/cacert.pem", false},
};

// Compares whole path components, so `/opt/git-old` is not inside `/opt/git`, although a plain
// text prefix would match. Nothing is resolved here: both paths must already be canonical, or a
// `..` would be compared as an ordinary name. A path equal to the root counts as inside.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator on the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

// Resolves symbolic links before judging the location, so a `bin/git` that links to a file outside
// the root is refused even though its joined path looks right.
std::expected<std::filesystem::path, std::string> contained(const std::filesystem::path& root,
                                                            const std::filesystem::path& relative,
                                                            bool want_directory) {
  const auto joined = root / relative;
  std::error_code error;
  const auto canonical_root = std::filesystem::canonical(root, error);
  if (error) return std::unexpected(support::system_error_text(error.value()));
  // `canonical` needs the path to exist, which is why a failure here is reported as a missing
  // component.
  const auto canonical = std::filesystem::canonical(joined, error);
  if (error) {
    return std::unexpected("Bundled Git is missing " + support::utf8::path_text(relative) +
                           "; select a custom/system Git in Tools or reinstall");
  }
  // With an error code argument these calls return false instead of throwing, so a file that
  // cannot be examined ends up as an invalid component.
  const bool right_kind = want_directory ? std::filesystem::is_directory(canonical, error)
                                         : std::filesystem::is_regular_file(canonical, error);
  if (!lies_within(canonical, canonical_root) || !right_kind) {
    return std::unexpected("Invalid bundled Git component " + support::utf8::path_text(relative));
  }
  // The path as joined is returned, not the resolved one, so links inside the bundle keep their
  // names for the caller.
  return joined;
}

// The metadata is compared before any component is looked at, so a bundle for another target is
// reported as a mismatch and not as a list of missing files.
std::expected<Bundle, std::string> Bundle::load(const std::filesystem::path& directory,
                                                std::string_view manifest) {
  std::error_code error;
  const auto root = std::filesystem::canonical(directory, error);
  if (error) {
    return std::unexpected(std::string(
        "Bundled Git payload is unavailable; select a custom/system Git in Tools or reinstall"));
  }
  const auto bytes = support::files::read_all(root / kMetadataFile);
  if (!bytes) return std::unexpected(std::string("Bundled Git metadata is missing"));
  const auto metadata = decode_metadata(*bytes);
  if (!metadata) return std::unexpected(std::string("Invalid bundled Git metadata"));
  const auto pin = pinned_digest(manifest);
  if (!pin) return std::unexpected(std::string("Unsupported bundled Git target"));
  // Both digests are recorded text, one from the bundle and one from the manifest, and they must
  // be identical character for character.
  if (metadata->schema_version != 1 || metadata->target != kTarget ||
      metadata->artifact_sha256 != *pin) {
    return std::unexpected(
        std::string("Bundled Git target or artifact pin does not match this application"));
  }
  for (const auto& requirement : kRequiredContent) {
    if (auto found = contained(root, requirement.relative, requirement.directory); !found) {
      return std::unexpected(found.error());
    }
  }
  // Built from the canonical root, so the stored paths do not depend on the working directory or
  // on links leading to the bundle.
  return Bundle{
      .git_path = root / "bin/git",
      .root = root,
      .exec_path = root / "libexec/git-core",
      .template_dir = root / "share/git-core/templates",
      .path_dirs = {root / "bin", root / "libexec/git-core"},
  };
}

// Puts the bundle's directories ahead of those in `base_path`, so a search for `git` finds the
// bundled one before a system one.
std::expected<void, std::string> Bundle::configure(support::ProcessSpec& command,
                                                   std::string_view base_path) const {
  std::vector<std::string> entries;
  for (const auto& directory : path_dirs) entries.push_back(directory.native());
  for (auto& entry : support::split_search_path(base_path)) entries.push_back(std::move(entry));
  // Joining can fail, and it happens before the first `set_env`, so a failed call leaves `command`
  // unchanged.
  auto path = support::join_search_path(entries);
  if (!path) return std::unexpected(path.error());
  command.set_env("PATH", std::move(*path));

  // Looks at this process's environment, not at what `command` already holds. A variable that is
  // set but empty also counts as inherited and is left alone.
  const auto set_unless_inherited = [&command](const char* name,
                                               const std::filesystem::path& value) {
    if (std::getenv(name) == nullptr) command.set_env(name, value.native());
  };
  set_unless_inherited("GIT_EXEC_PATH", exec_path);
  set_unless_inherited("GIT_TEMPLATE_DIR", template_dir);
  set_unless_inherited("PREFIX", root);
  return {};
}

}  // namespace quorvanta::bundled_git
