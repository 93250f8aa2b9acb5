#pragma once
// The portable Git shipped in the resource directory: located and checked
// once at start-up against the pin compiled into this build, then used by
// every Git command that has no other Git chosen, with its own environment.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"

namespace quorvanta::bundled_git {

// The pin manifest compiled into this build (JSON text).
std::string_view pin_manifest();

// A located and validated distribution.
struct Bundle {
  std::filesystem::path git_path;                // <root>/bin/git
  std::filesystem::path root;                    // canonical, absolute
  std::filesystem::path exec_path;               // <root>/libexec/git-core
  std::filesystem::path template_dir;            // <root>/share/git-core/templates
  std::vector<std::filesystem::path> path_dirs;  // <root>/bin, <root>/libexec/git-core

  // Checks the distribution in `directory` against the manifest's linux-x64
  // pin and its required content; the error is the text shown to the user.
  static std::expected<Bundle, std::string> load(const std::filesystem::path& directory,
                                                 std::string_view manifest);

  // Puts the distribution's environment on a Git command: PATH becomes its
  // directories in front of `base_path`; GIT_EXEC_PATH, GIT_TEMPLATE_DIR and
  // PREFIX are set unless this process already has them.
  std::expected<void, std::string> configure(support::ProcessSpec& command,
                                             std::string_view base_path) const;
};

// The outcome of the start-up check: the distribution or why it is unusable.
using Selection = std::expected<Bundle, std::string>;

// Loads the distribution from QUORVANTA_BUNDLED_GIT_DIR, or else from
// <resource_dir>/bundled-git, keeps the first outcome for the life of the
// process and advances the discovery-cache generation. Never fails.
void initialize(const std::filesystem::path& resource_dir,
                std::string_view manifest = pin_manifest());

// Nothing before initialize ran; afterwards the kept outcome.
std::optional<Selection> selected();

// Keeps `selection` from now on (nothing: the next initialize chooses again),
// for a caller that puts back what selected() answered earlier (a test).
void put_back(std::optional<Selection> selection);

// `root`/`relative` when it exists inside the root (after resolving symbolic
// links) and is a directory (`want_directory`) or a regular file.
std::expected<std::filesystem::path, std::string> contained(const std::filesystem::path& root,
                                                            const std::filesystem::path& relative,
                                                            bool want_directory);

}  // namespace quorvanta::bundled_git
